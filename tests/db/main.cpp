#include "classes/Classes.h"

#include <gtest/gtest.h>

// The database layer's start-up procedure runs before any test, as the
// application's Initialize runs it in the program.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    RunInitProcs();
    return RUN_ALL_TESTS();
}
