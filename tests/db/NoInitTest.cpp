#include "Unit2.h"

#include <gtest/gtest.h>

// Without the database layer's start-up procedure its objects cannot be
// created, and the failure leaves the build of the data module.
TEST(DatabaseLayerNotStarted, CreatingTheConnectionFailsTheBuild) {
    SetLayoutRoot(QStringLiteral(":/layouts"));
    TComponent app(nullptr);
    Data = new TData(&app);
    try {
        Data->Build();
        FAIL() << "the build went through";
    } catch (const EDatabaseError&) {
        FAIL() << "wrong class";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.ClassName(), "Exception");
        EXPECT_EQ(e.Message(), QStringLiteral("Error creating object.  Please verify that the Microsoft Data Access "
                                              "Components 2.1 (or later) have been properly installed"));
    }
    EXPECT_EQ(Data->ComponentCount(), 0);
    delete Data;
    Data = nullptr;
}
