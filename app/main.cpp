/*
 * Starts the toolkit with the program's entry point and its identity texts.
 */
#include "app/programEntry.h"
#include "core/program.h"
#include "platform/toolkit/toolkit.h"

int main(int argc, char** argv) {
    return toolkit::run(argc, argv, app::programEntry,
                        {core::programId, core::programTitle, core::noDisplayMessage});
}
