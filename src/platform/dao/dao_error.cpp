/*
 * Turns an error number into a Russian sentence and packs both into an exception. DaoError::Make
 * is the way in for the copying and cancelling code: it asks ErrorDescription for the text with
 * the caller's detail filled in, then hands number and text to the constructor, which also
 * composes the what() string. Nothing is kept between calls, so the same number and detail give
 * the same text. Make only returns the exception; the caller has to throw it.
 */
#include "platform/dao/dao_error.h"

namespace dao {

// The switch picks a template, and the caller's detail goes in afterwards in one place, so a new
// message that needs the detail only has to contain %1. There is one detail at most: a second
// placeholder such as %2 would stay in the text.
QString ErrorDescription(int number, const QString& arg)
{
    QString t;
    switch (number) {
    case err::NoCurrentRecord: t = QStringLiteral("Нет текущей записи."); break;
    case err::DuplicateKey:
        t = QStringLiteral("Изменения не были успешными из-за повторяющихся значений в индексе, ключевом поле "
                           "или связи. Измените данные в поле или полях, содержащих повторяющиеся значения, "
                           "удалите индекс или переопределите его, чтобы разрешить повторяющиеся значения, "
                           "и повторите попытку.");
        break;
    case err::PathNotFound:
        t = QStringLiteral("'%1' не является допустимым путем. Убедитесь, что путь указан правильно и что "
                           "папка, в которой находится файл, доступна.");
        break;
    case err::FileNotFound: t = QStringLiteral("Не удается найти файл '%1'."); break;
    case err::FileInUse: t = QStringLiteral("Не удается использовать '%1'; файл уже используется."); break;
    // CopyDatabase and CompactDatabaseInto also end here when the target is a folder to be
    // replaced or the finished copy can't be renamed. They pass the target's path, not that of the
    // temporary file.
    case err::CannotOpen:
        t = QStringLiteral("Ядру базы данных не удается открыть файл '%1'. Он уже открыт другим пользователем "
                           "в монопольном режиме или у вас нет разрешения на просмотр его данных.");
        break;
    // The detail is a string here too, so a count has to arrive already converted to text.
    case err::TooFewParameters: t = QStringLiteral("Слишком мало параметров. Требуется %1."); break;
    case err::SyntaxError: t = QStringLiteral("Синтаксическая ошибка в выражении запроса '%1'."); break;
    case err::SyntaxErrorStatement:
        t = QStringLiteral("Зарезервированная ошибка (%1); для нее нет текстового сообщения.");
        break;
    case err::TableNotFound:
        t = QStringLiteral("Ядру базы данных не удается найти входную таблицу или запрос '%1'. Убедитесь, "
                           "что такая таблица или запрос существует и что имя введено правильно.");
        break;
    case err::FieldTooSmall:
        t = QStringLiteral("Поле слишком мало для принятия такого количества данных. Попробуйте вставить "
                           "меньший объем данных.");
        break;
    case err::NotUpdatable:
        t = QStringLiteral("Не удается обновить. База данных или объект доступны только для чтения.");
        break;
    case err::TooManyCrosstabHeadings:
        t = QStringLiteral("Слишком много заголовков столбцов перекрестного запроса.");
        break;
    // Has no placeholder: the stop flag and a tick that returns false during CopyDatabase both
    // lead to this same sentence.
    case err::Cancelled: t = QStringLiteral("Операция отменена пользователем."); break;
    case err::ItemNotFound: t = QStringLiteral("Элемент не найден в этой коллекции."); break;
    // FinishCopy uses it when the finished copy fails its check; the path named is then the
    // target, which the copy never reached.
    case err::UnrecognizedFormat: t = QStringLiteral("Нераспознаваемый формат базы данных '%1'."); break;
    case err::LockedByAnotherUser:
        t = QStringLiteral("Файл '%1' уже открыт в монопольном режиме другим пользователем или программой. "
                           "Повторите попытку, когда база данных будет доступна.");
        break;
    case err::DiskFull: t = QStringLiteral("Недостаточно места на диске или превышены системные ресурсы."); break;
    case err::NotInTransaction:
        t = QStringLiteral("Попытка завершить или отменить транзакцию без ее начала.");
        break;
    case err::UpdateWithoutEdit: t = QStringLiteral("Обновление или отмена без вызова AddNew или Edit."); break;
    case err::InvalidArgument: t = QStringLiteral("Недопустимый аргумент."); break;
    case err::ObjectClosed: t = QStringLiteral("Объект недопустим или больше не задан."); break;
    case err::ObjectExists: t = QStringLiteral("'%1' уже существует."); break;
    case err::FieldExists: t = QStringLiteral("Невозможно определить поле '%1' более одного раза."); break;
    case err::CannotDeleteField:
        t = QStringLiteral("Невозможно удалить поле '%1'. Оно входит в один или несколько индексов или "
                           "используется системой.");
        break;
    case err::RecordDeleted: t = QStringLiteral("Запись удалена."); break;
    case err::DataTypeMismatch: t = QStringLiteral("Несоответствие типов данных в выражении условия отбора."); break;
    case err::DataTypeConversion: t = QStringLiteral("Ошибка преобразования типа данных."); break;
    case err::CannotExecuteSelect: t = QStringLiteral("Нельзя выполнить запрос на выборку."); break;
    case err::DiskOrNetwork: t = QStringLiteral("Ошибка диска или сети."); break;
    case err::NullNotAllowed:
        t = QStringLiteral("Поле '%1' не может содержать значение Null, поскольку свойство Required для этого "
                           "поля имеет значение True. Введите значение в это поле.");
        break;
    // Can arise twice in one copy without replacement: before the work starts, and at the final
    // rename if a file has taken the name meanwhile.
    case err::DatabaseExists: t = QStringLiteral("База данных '%1' уже существует."); break;
    case err::FieldOverflow: t = QStringLiteral("Переполнение поля."); break;
    case err::AmbiguousField:
        t = QStringLiteral("Указанное поле '%1' может относиться к нескольким таблицам, перечисленным в "
                           "предложении FROM инструкции SQL.");
        break;
    // Plain numbers share the switch with the err constants, and two equal labels don't compile,
    // so no constant used as a case here may be 5, 6, 7, 11, 13, 14 or 94.
    case 5: t = QStringLiteral("Недопустимый вызов процедуры или недопустимый аргумент."); break;
    case 6: t = QStringLiteral("Переполнение."); break;
    case 7: t = QStringLiteral("Недостаточно памяти."); break;
    case 11: t = QStringLiteral("Деление на ноль."); break;
    case 13: t = QStringLiteral("Несоответствие типа."); break;
    case 14: t = QStringLiteral("Недостаточно памяти для строки."); break;
    case 94: t = QStringLiteral("Недопустимое использование Null."); break;
    case err::InvalidBookmark: t = QStringLiteral("Недопустимая закладка."); break;
    case err::FieldNotUpdatable: t = QStringLiteral("Невозможно обновить поле."); break;
    case err::NotSupported: t = QStringLiteral("Операция не поддерживается для этого типа объекта."); break;
    case err::UndefinedFunction: t = QStringLiteral("Неопределенная функция '%1' в выражении."); break;
    default: t = QStringLiteral("Зарезервированная ошибка (%1); для нее нет текстового сообщения."); break;
    }
    // The test lets callers pass a detail to a message without a placeholder, where QString::arg
    // would print a warning. With FileNotFound and "a.db" the text ends in 'a.db'; a null detail
    // leaves empty quotes. SyntaxErrorStatement puts its own number in the brackets, but only for
    // a null detail, not for an empty string.
    if (t.contains(QLatin1String("%1")))
        t = t.arg(arg.isNull() && number == err::SyntaxErrorStatement ? QString::number(number) : arg);
    return t;
}

// The base class is initialized before the members, so the what() string is composed while
// description is still whole, and only then is it moved away. The number goes in first and the
// description last, so a percent sign in a path is not taken for a placeholder. Number 11 gives
// "11 Деление на ноль." in UTF-8.
DaoError::DaoError(int number, QString description)
    : std::runtime_error(QStringLiteral("%1 %2").arg(number).arg(description).toStdString()),
      number_(number),
      description_(std::move(description))
{
}

DaoError DaoError::Make(int number, const QString& arg)
{
    return DaoError(number, ErrorDescription(number, arg));
}

}  // namespace dao
