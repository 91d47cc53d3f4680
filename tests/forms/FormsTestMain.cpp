// The forms tests run on the offscreen platform unless another is chosen
// (xvfb for a look at real windows).
#include "FormsTestSupport.h"

#include "classes/Streaming.h"

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    (void)Application->Title();
    SetLayoutRoot(QStringLiteral(FORMS_TEST_LAYOUTS));
    return RUN_ALL_TESTS();
}
