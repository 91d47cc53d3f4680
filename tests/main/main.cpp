#include "forms/Forms.h"

#include <gtest/gtest.h>

// Runs the program as the start-up tests' child when this process was started
// as one; returns false otherwise (StartupTest.cpp).
bool RunProgramChildIfAsked();

// The tests bring the application object up on first use; the start-up tests
// run the program in a fresh start of this program.
int main(int argc, char** argv) {
    if (RunProgramChildIfAsked()) return 0;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
