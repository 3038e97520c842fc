// The widgets of boxes, tab views and colour wells.
#include <QColorDialog>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

#include "appkit/box.h"
#include "appkit/colorwell.h"
#include "appkit/qt/qtsupport.h"
#include "appkit/qt/viewwidget.h"

namespace appkit {

namespace {

// A group box whose title is copied from the box on each sync.
class BoxPeer : public qt::QtViewPeer {
public:
    explicit BoxPeer(Box& box) : QtViewPeer(new QGroupBox), box_(box) {}
    void syncFromView() override { static_cast<QGroupBox*>(widget())->setTitle(QString::fromStdString(box_.title())); }

private:
    Box& box_;
};

// A frame around the pages and, with tabs, the row of tabs above it.
class TabViewWidget : public QWidget {
public:
    // The bar's current-index signal becomes the tab view's selection, unless sync is moving it;
    // the -1 that QTabBar sends when it loses its last tab is dropped.
    explicit TabViewWidget(TabView& tabView) : tabView_(tabView), bar_(new QTabBar(this)) {
        // The frame drawn in paintEvent lies under the tabs.
        bar_->setDrawBase(false);
        bar_->setFocusPolicy(Qt::NoFocus);
        QObject::connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
            if (!syncing_ && index >= 0) tabView_.selectTabViewItemAtIndex(index);
        });
    }

    // Trims surplus tabs from the end, relabels the ones kept and appends the rest: three tabs
    // against two items lose tab 2, and tabs 0 and 1 are relabelled.
    void sync() {
        syncing_ = true;
        // The bar shows only for top tabs.
        bar_->setVisible(tabView_.type() == TabView::Type::TopTabs);
        while (bar_->count() > tabView_.numberOfTabViewItems()) bar_->removeTab(bar_->count() - 1);
        for (int i = 0; i < tabView_.numberOfTabViewItems(); ++i) {
            const QString label = QString::fromStdString(tabView_.labelOfTabViewItem(i));
            if (i < bar_->count()) {
                bar_->setTabText(i, label);
            } else {
                bar_->addTab(label);
            }
        }
        bar_->setCurrentIndex(tabView_.indexOfSelectedTabViewItem());
        // Keeps the bar above any sibling widget added after it.
        bar_->raise();
        syncing_ = false;
    }

    // Laid out as the geometry is set: a hidden window's widgets hear of
    // their size only once shown.
    void layOutBar() { bar_->setGeometry(0, 0, width(), int(TabView::kTabHeight)); }

protected:
    // NoTabs draws no frame. Every other type draws one whose top is moved down by kTabHeight - 1,
    // so the frame's top edge runs along the bar's bottom pixel row.
    void paintEvent(QPaintEvent*) override {
        if (tabView_.type() == TabView::Type::NoTabs) return;
        QPainter painter(this);
        QStyleOptionTabWidgetFrame option;
        option.initFrom(this);
        option.rect = rect().adjusted(0, int(TabView::kTabHeight) - 1, 0, 0);
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
    }

private:
    TabView& tabView_;
    QTabBar* bar_;
    // Set while sync changes the bar, so that the bar's own signals do not select an item in the
    // tab view.
    bool syncing_ = false;
};

class TabViewPeer : public qt::QtViewPeer {
public:
    explicit TabViewPeer(TabView& tabView) : QtViewPeer(new TabViewWidget(tabView)) {}
    void syncFromView() override { static_cast<TabViewWidget*>(widget())->sync(); }
    // The base geometry goes first, so that the bar is sized to the new width.
    void setGeometry(const Rect& topLeftRect) override {
        QtViewPeer::setGeometry(topLeftRect);
        static_cast<TabViewWidget*>(widget())->layOutBar();
    }
};

// The colour inside a bezel; a click opens the colour chooser beside the
// window, which leaves the window usable.
class ColorWellWidget : public QWidget {
public:
    explicit ColorWellWidget(ColorWell& well) : well_(well) { setFocusPolicy(Qt::NoFocus); }

protected:
    // A sunken one-pixel frame, with the colour filled 3 pixels inside it: a 40x20 well fills
    // 34x14 at (3,3).
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QStyleOptionFrame option;
        option.initFrom(this);
        option.lineWidth = 1;
        option.state |= QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_Frame, &option, &painter, this);
        painter.fillRect(rect().adjusted(3, 3, -3, -3), qt::toQColor(well_.color()));
    }

    void mousePressEvent(QMouseEvent* event) override {
        // An ignored press travels on to the parent widget.
        if (event->button() != Qt::LeftButton || !well_.isEnabled()) {
            event->ignore();
            return;
        }
        // Made once and parented to the well. The QPointer turns null if the dialog is deleted,
        // and the next click then makes a new one.
        if (!chooser_) {
            chooser_ = new QColorDialog(this);
            chooser_->setOption(QColorDialog::ShowAlphaChannel);
            chooser_->setOption(QColorDialog::DontUseNativeDialog);
            QObject::connect(chooser_, &QColorDialog::colorSelected, this,
                             [this](const QColor& color) { well_.userChose(qt::fromQColor(color)); });
        }
        // Reset on each click, so the chooser opens on the well's present colour.
        chooser_->setCurrentColor(qt::toQColor(well_.color()));
        chooser_->show();
    }

private:
    ColorWell& well_;
    QPointer<QColorDialog> chooser_;
};

class ColorWellPeer : public qt::QtViewPeer {
public:
    explicit ColorWellPeer(ColorWell& well) : QtViewPeer(new ColorWellWidget(well)) {}
    // Only a repaint is needed, because paintEvent reads the well's colour itself.
    void syncFromView() override { widget()->update(); }
};

}  // namespace

// Qt widgets need the GUI application to exist before any is created.
std::unique_ptr<ViewPeer> makeBoxPeer(Box& box) {
    qt::ensureGuiApplication();
    return std::make_unique<BoxPeer>(box);
}

std::unique_ptr<ViewPeer> makeTabViewPeer(TabView& tabView) {
    qt::ensureGuiApplication();
    return std::make_unique<TabViewPeer>(tabView);
}

std::unique_ptr<ViewPeer> makeColorWellPeer(ColorWell& well) {
    qt::ensureGuiApplication();
    return std::make_unique<ColorWellPeer>(well);
}

}  // namespace appkit
