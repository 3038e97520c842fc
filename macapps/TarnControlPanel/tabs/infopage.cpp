// The Info tab's page: the report's text view over the whole page.
#include "TarnControlPanel/tabs/pagelayout.h"

void layoutInfoPage(MyController& c, appkit::View& view) {
    auto text = std::make_unique<appkit::TextView>(view.bounds().insetBy(8, 8));
    text->setAutoresizingMask(appkit::View::WidthSizable | appkit::View::HeightSizable);
    c.m_infoTextView = &view.addSubview(std::move(text));
}
