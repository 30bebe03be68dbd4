// Our routines inside the office, in its Basic: work that would take a call over the bridge per
// text range or cell is done by one of them in one call. And the arrays they hand back, read.
#include "platform/office/libreoffice_internal.h"
#include "platform/office/libreoffice_testing.h"
#include "platform/office/routines_bas.h"

#include <com/sun/star/container/XNameContainer.hpp>
#include <com/sun/star/script/XLibraryContainer.hpp>
#include <com/sun/star/script/provider/ScriptFrameworkErrorException.hpp>
#include <com/sun/star/script/provider/theMasterScriptProviderFactory.hpp>
#include <typelib/typedescription.hxx>

namespace office::lo {

namespace {

// What the tests ask of the routines (libreoffice_testing.h).
struct RoutineSettings {
    bool use = true;
    QString source;   // a module in place of ours; empty: ours
    testing::Ways ways;
};

RoutineSettings& Settings()
{
    static RoutineSettings settings;
    return settings;
}

QString ModuleSource()
{
    return Settings().source.isEmpty() ? QString::fromUtf8(kRoutinesSource) : Settings().source;
}

constexpr char kReady[] = "Blankor.Batch";

}  // namespace

// Installs our module in the office, as an application library of our private profile (the
// office runs its user's own macros without asking), and asks it whether it has compiled. Empty
// when the routines can be used, else why not.
QString Session::InstallRoutines()
{
    try {
        Reference<script::XLibraryContainer> libraries(
            remote_->getServiceManager()->createInstanceWithContext(
                OUString("com.sun.star.script.ApplicationScriptLibraryContainer"), remote_),
            UNO_QUERY_THROW);
        const OUString library("Blankor");
        const OUString module("Batch");
        if (!libraries->hasByName(library))
            libraries->createLibrary(library);
        else if (!libraries->isLibraryLoaded(library))
            libraries->loadLibrary(library);
        Reference<container::XNameContainer> modules(libraries->getByName(library), UNO_QUERY_THROW);
        const Any source(U(ModuleSource()));
        if (modules->hasByName(module))
            modules->replaceByName(module, source);
        else
            modules->insertByName(module, source);
        scripts_ = script::provider::theMasterScriptProviderFactory::get(remote_)->createScriptProvider(
            Any(OUString()));
        // A module that does not compile answers nothing, whichever routine is asked.
        Sequence<sal_Int16> outIndices;
        Sequence<Any> out;
        OUString ready;
        if (!(Script("Ready")->invoke(Sequence<Any>(), outIndices, out) >>= ready) || Q(ready) != QLatin1String(kReady)) {
            scripts_.clear();
            return QStringLiteral("модуль процедур не компилируется");
        }
        return {};
    } catch (const uno::Exception& e) {
        scripts_.clear();
        routines_.clear();
        return Q(e.Message).section(QLatin1Char('\n'), 0, 0).trimmed();
    }
}

Reference<script::provider::XScript> Session::Script(const char* name)
{
    auto known = routines_.find(name);
    if (known != routines_.end())
        return known->second;
    Reference<script::provider::XScript> script = scripts_->getScript(
        U(QStringLiteral("vnd.sun.star.script:Blankor.Batch.%1?language=Basic&location=application")
              .arg(QLatin1String(name))));
    routines_[name] = script;
    return script;
}

QString Session::RoutinesFault()
{
    Start();
    if (!routinesInstalled_) {
        routinesInstalled_ = true;
        routinesFault_ = InstallRoutines();
        if (!routinesFault_.isEmpty())
            Log(QStringLiteral("Процедуры LibreOffice недоступны (%1): документы заполняются по одному изменению")
                    .arg(routinesFault_));
    }
    return routinesFault_;
}

Reference<script::provider::XScript> Session::Routine(const char* name)
{
    if (!remote_.is() || !Settings().use || !RoutinesFault().isEmpty())
        return {};
    return Script(name);
}

QString BasicMessage(const QString& text)
{
    const QString type = text.section(QStringLiteral("Type: "), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
    const QString message = text.section(QStringLiteral("Message: "), 1).trimmed();
    if (type.isEmpty())
        return text.trimmed();
    return OfficeMessage(type, message);
}

bool RunRoutine(const char* name, const QString& what, const Sequence<Any>& args, Any& result)
{
    Any answer;
    try {
        Reference<script::provider::XScript> script = Session::Get().Routine(name);
        if (!script.is()) {
            ++Settings().ways.calls;
            return false;
        }
        Sequence<sal_Int16> outIndices;
        Sequence<Any> out;
        answer = script->invoke(args, outIndices, out);
    } catch (const script::provider::ScriptFrameworkErrorException& e) {
        // Not found, or not started: the module lacks it.
        throw Error(kErrOperation, QStringLiteral("%1: процедура %2 не запущена: %3")
                                       .arg(what, QLatin1String(name), OfficeMessage(QString(), Q(e.Message))));
    } catch (...) {
        Rethrow(what);
    }
    Sequence<Any> parts;
    OUString mark;
    if ((answer >>= parts) && parts.getLength() > 0 && (parts[0] >>= mark)) {
        if (mark == "Blankor.Done" && parts.getLength() == 2) {
            result = parts[1];
            ++Settings().ways.routines;
            return true;
        }
        sal_Int32 line = 0;
        OUString message;
        if (mark == "Blankor.Failed" && parts.getLength() == 3 && (parts[1] >>= line) && (parts[2] >>= message))
            throw Error(kErrOperation, QStringLiteral("%1: %2 (процедура %3, строка %4)")
                                           .arg(what, BasicMessage(Q(message)), QLatin1String(name))
                                           .arg(line));
    }
    // It stopped without saying why (an error it did not catch), or it is not one of ours.
    throw Error(kErrOperation, QStringLiteral("%1: процедура %2 не завершилась").arg(what, QLatin1String(name)));
}

void BadAnswer(const char* name, const QString& what)
{
    throw Error(kErrOperation, QStringLiteral("%1: ответ процедуры %2 не разобран").arg(what, QLatin1String(name)));
}

// The texts of a Basic array: a sequence of texts or of values holding texts.
bool TextsOf(const Any& value, std::vector<QString>& out)
{
    Sequence<OUString> texts;
    if (value >>= texts) {
        for (const OUString& t : texts)
            out.push_back(Q(t));
        return true;
    }
    Sequence<Any> values;
    if (!(value >>= values))
        return false;
    for (const Any& v : values) {
        OUString t;
        if (!(v >>= t))
            return false;
        out.push_back(Q(t));
    }
    return true;
}

// The objects of a Basic array. Basic types an array by its elements ([]XTextTable, ...): the
// elements of an array of any interface type are interface references all the same.
bool ObjectsOf(const Any& value, std::vector<Reference<uno::XInterface>>& out)
{
    if (value.getValueTypeClass() != uno::TypeClass_SEQUENCE)
        return false;
    uno::TypeDescription type(value.getValueType());
    if (!type.is())
        return false;
    const typelib_TypeDescriptionReference* element =
        reinterpret_cast<const typelib_IndirectTypeDescription*>(type.get())->pType;
    const uno_Sequence* sequence = *static_cast<uno_Sequence* const*>(value.getValue());
    if (element->eTypeClass == typelib_TypeClass_INTERFACE) {
        auto* const* objects = reinterpret_cast<uno::XInterface* const*>(sequence->elements);
        for (sal_Int32 i = 0; i < sequence->nElements; ++i) {
            if (!objects[i])
                return false;
            out.emplace_back(objects[i]);
        }
        return true;
    }
    Sequence<Any> values;
    if (!(value >>= values))
        return false;
    for (const Any& v : values) {
        Reference<uno::XInterface> object;
        if (!(v >>= object) || !object.is())
            return false;
        out.push_back(object);
    }
    return true;
}

// The whole numbers of a Basic array.
bool NumbersOf(const Any& value, std::vector<sal_Int32>& out)
{
    Sequence<sal_Int32> numbers;
    if (value >>= numbers) {
        out.assign(numbers.begin(), numbers.end());
        return true;
    }
    Sequence<Any> values;
    if (!(value >>= values))
        return false;
    for (const Any& v : values) {
        sal_Int32 n = 0;
        if (!(v >>= n))
            return false;
        out.push_back(n);
    }
    return true;
}

// The parts of an array a routine returned, when it has that many.
bool PartsOf(const Any& value, sal_Int32 count, Sequence<Any>& parts)
{
    return (value >>= parts) && parts.getLength() == count;
}

// The text of a text table's cell as its data array holds it: its text, or its number.
QString CellText(const Any& v)
{
    OUString text;
    double number = 0;
    if (v >>= text)
        return Q(text).remove(QLatin1Char('\r'));
    if (v >>= number)
        return QString::number(number);
    return QString();
}

// The elements of an array, whatever their type (Basic types an array by its elements: an array
// of arrays of texts comes as [][]string).
bool ElementsOf(const Any& value, std::vector<Any>& out)
{
    if (value.getValueTypeClass() != uno::TypeClass_SEQUENCE)
        return false;
    uno::TypeDescription type(value.getValueType());
    if (!type.is())
        return false;
    typelib_TypeDescriptionReference* element =
        reinterpret_cast<const typelib_IndirectTypeDescription*>(type.get())->pType;
    uno::TypeDescription elementType(element);
    if (!elementType.is())
        return false;
    const uno_Sequence* sequence = *static_cast<uno_Sequence* const*>(value.getValue());
    for (sal_Int32 i = 0; i < sequence->nElements; ++i) {
        const void* item = sequence->elements + std::size_t(i) * std::size_t(elementType.get()->nSize);
        if (element->eTypeClass == typelib_TypeClass_ANY)
            out.push_back(*static_cast<const Any*>(item));
        else
            out.emplace_back(item, uno::Type(element));
    }
    return true;
}

// The texts of a text table's data array, row by row, also as a routine hands the array over.
bool CellTextsOf(const Any& value, std::vector<QStringList>& out)
{
    std::vector<Any> lines;
    if (!ElementsOf(value, lines))
        return false;
    for (const Any& line : lines) {
        std::vector<Any> row;
        if (!ElementsOf(line, row))
            return false;
        QStringList cells;
        for (const Any& v : row)
            cells << CellText(v);
        out.push_back(cells);
    }
    return true;
}

}  // namespace office::lo

namespace office::testing {

using namespace lo;

QString RoutinesSource()
{
    return QString::fromUtf8(kRoutinesSource);
}

void SetRoutinesSource(const QString& basic)
{
    Settings().source = basic;
    Session::Get().ReinstallRoutines();
}

void UseRoutines(bool on)
{
    Settings().use = on;
}

bool RoutinesUsed()
{
    return Settings().use;
}

void CheckRoutines()
{
    Session::Get().ReinstallRoutines();
    const QString fault = Session::Get().RoutinesFault();
    if (!fault.isEmpty())
        throw Error(kErrOperation, QStringLiteral("Процедуры LibreOffice недоступны: ") + fault);
}

Ways WaysTaken()
{
    return Settings().ways;
}

void ResetWays()
{
    Settings().ways = Ways();
}

}  // namespace office::testing
