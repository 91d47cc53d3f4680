#include "classes/Classes.h"
#include "forms/Forms.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    (void)Application->Title();
    RunInitProcs();
    return RUN_ALL_TESTS();
}
