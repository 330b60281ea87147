/*
 * Sets up the Qt application and its prompt dialogs, then runs the event loop only when
 * StartProgram succeeds.
 */
#include "ui/PromptDialogs.h"
#include "windows/StartUp.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sheetbeacon"));
    InstallPromptDialogs();
    if (!StartProgram())
        return 0;
    return QApplication::exec();
}
