#pragma once
// The find-next state of a new search from `row`, as the Find card leaves it when it starts one.
#include "shell/app_state.h"

namespace blankor::test {

inline void StartNewSearch(int row = 1)
{
    app::SearchStartRow = app::SearchPosition = row;
    app::SearchRestart = true;
    app::SearchColumn = -1;
    app::SearchMatchCount = 0;
    app::SearchWrapped = false;
    app::SearchKeepGroup = false;
}

}  // namespace blankor::test
