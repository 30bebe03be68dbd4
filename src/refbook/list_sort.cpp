#include "refbook/list_sort.h"

#include <exception>
#include <new>

namespace refbook {

SortOutcome RunSortJob(std::shared_ptr<const SortJob> job, std::shared_ptr<const std::atomic<bool>> cancelled)
{
    SortOutcome out;
    try {
        std::shared_ptr<const ColumnSortKeys> keys = job->keys;
        if (!keys) {
            const PlacedTexts* texts = job->texts.get();
            const PlacedTexts* totals = job->totals.get();
            std::optional<ColumnSortKeys> made = ColumnSortKeys::Make(
                job->places, [texts](size_t p) { return texts->At(p); }, job->kind,
                totals ? std::function<bool(size_t)>([totals](size_t p) { return IsTotalRowText(totals->At(p)); })
                       : std::function<bool(size_t)>(),
                cancelled.get());
            if (!made)
                return out;
            keys = std::make_shared<const ColumnSortKeys>(std::move(*made));
        }
        if (*cancelled)
            return out;
        out.order = SortRowsByKeys(job->rows, *keys, job->descending, job->rank, cancelled.get());
        if (out.order.empty() && !job->rows.empty())
            return out;  // cancelled
        out.keys = std::move(keys);
        out.done = true;
    } catch (const std::bad_alloc&) {
        out.error = QStringLiteral("недостаточно памяти");
    } catch (const std::exception& e) {
        out.error = QString::fromLocal8Bit(e.what());
    }
    return out;
}

}  // namespace refbook
