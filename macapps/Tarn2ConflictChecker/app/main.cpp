#include "Tarn2ConflictChecker/mainnib.h"
#include "appkit/application.h"

int main(int argc, char** argv) {
    MyController controller;
    std::unique_ptr<appkit::Window> mainWindow;
    return appkit::Application::run(argc, argv, controller, [&] { mainWindow = loadMainNib(controller); });
}
