#include "windows/StartUp.h"

#include "services/modMain.h"
#include "ui/PromptDialogs.h"
#include "windows/frmWorkspace.h"

#include <QPointer>

bool StartProgram() {
    QPointer<frmWorkspace> window;
    MainWindowSteps steps;
    steps.build = [&window] {
        window = new frmWorkspace;
        // Until it is shown, the boxes of a refused start-up have no window to stand on.
        SetDialogOwner(nullptr);
    };
    steps.show = [&window] {
        if (!window)
            window = new frmWorkspace;
        SetDialogOwner(window);
        window->show();
    };
    steps.discard = [&window] { delete window; };
    return Main(steps);
}
