// The forms tests run on the offscreen platform: several of them fork a
// child that runs a whole program, which a connection to a real display
// would not survive.
#include "FormsTestSupport.h"

#include "classes/Streaming.h"

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    (void)Application->Title();
    SetLayoutRoot(QStringLiteral(FORMS_TEST_LAYOUTS));
    return RUN_ALL_TESTS();
}
