/*
 * Keeps the program's one opener table, empty when first asked for.
 */
#include "shell/window_openers.h"

namespace shell {

WindowOpeners& Openers()
{
    static WindowOpeners openers;
    return openers;
}

}  // namespace shell
