// The program: builds the main window, the data module and the report form
// from their stored layouts, in this order, and runs the message loop until
// the main window closes.
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

static void Tirmovan() {
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->CreateForm(Data);
    Application->CreateForm(Form3);
    Application->Run();
}

int main() { return RunProgram(&Tirmovan); }
