#include "Tarn2ConflictChecker/componentconflicts.h"
#include "Tarn2ConflictChecker/mainnib.h"
#include "appkit/application.h"

int main(int argc, char** argv) {
    loadInstalledComponents();
    conflictchecker::MyController controller;
    std::unique_ptr<appkit::Window> mainWindow;
    return appkit::Application::run(argc, argv, controller, [&] { mainWindow = conflictchecker::loadMainNib(controller); });
}
