#include "Tarn2Uninstaller/mainnib.h"
#include "appkit/application.h"

int main(int argc, char** argv) {
    uninstaller::MyController controller;
    std::unique_ptr<appkit::Window> mainWindow;
    return appkit::Application::run(argc, argv, controller, [&] { mainWindow = uninstaller::loadMainNib(controller); });
}
