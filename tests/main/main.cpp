#include "forms/Forms.h"

#include <gtest/gtest.h>

// The start-up tests fork the program before anything of Qt exists; the
// other tests bring the application object up on first use.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
