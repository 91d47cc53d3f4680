// Stored layouts: any text read as the layout of a form, with every control,
// data-aware control, database component and report component of the program
// creatable by name, then the form destroyed. A layout that cannot be read
// fails with the class library's exception, never a fault. Boxes that
// loading shows (a database component that cannot connect) are answered at
// once. Runs on the offscreen platform, in a folder of its own that holds
// one picture, picture.jpg, for the layouts to name. With FUZZ_DEBUG set it
// prints why each layout was refused.
#include "FuzzSupport.h"
#include "db/ADODB.h"
#include "dbctrls/DBCtrls.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"
#include "report/QuickRpt.h"

#include <QDir>
#include <QImage>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

class TFuzzForm : public TForm {
    TIRMOVAN_CLASS(TFuzzForm)
public:
    using TForm::TForm;
};

class TAnswerAtOnce : public TDialogService {
public:
    int Execute(const TMessageBoxRequest& request) override { return ModalResultOf(request.defaultButton); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    (void)Application->Title();  // the application object and its QApplication
    static TAnswerAtOnce answers;
    SetDialogService(&answers);
    RegisterFormsClasses();
    RegisterDatabaseClasses();
    RegisterDataControlsClasses();
    RegisterReportClasses();
    Application->Initialize();
    SetLayoutRoot(fuzzsupport::folder());
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    if (!picture.save(QDir(fuzzsupport::folder()).filePath(QStringLiteral("picture.jpg")), "JPG"))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::writeInput(QStringLiteral("TFUZZFORM.json"), data, size);
    // Pictures and the connection's file are looked for in the current folder.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(fuzzsupport::folder());
    auto* form = new TFuzzForm(nullptr);
    try {
        form->Build();
    } catch (const Exception& e) {
        if (std::getenv("FUZZ_DEBUG"))
            std::fprintf(stderr, "  %s\n", qPrintable(e.Message()));
    }
    delete form;
    Application->ProcessMessages();
    QDir::setCurrent(previous);
    return 0;
}
