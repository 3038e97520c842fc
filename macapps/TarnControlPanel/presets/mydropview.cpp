/*
 * Draws only a clear fill until a drag of file names enters, then adds a thin red frame. The drag
 * callbacks raise and lower m_dragInProgress and ask for a redraw each time. A drop passes a
 * single path to the controller given through setController.
 */
#include "TarnControlPanel/presets/mydropview.h"

#include "TarnControlPanel/window/mycontroller.h"
#include "appkit/bezierpath.h"
#include "appkit/graphicscontext.h"

MyDropView::MyDropView(const appkit::Rect& frame) : View(frame) { registerForDraggedFilenames(); }

void MyDropView::drawRect(appkit::GraphicsContext& gc, const appkit::Rect&) {
    // The clear colour blends over, so the diagram under the view stays.
    gc.setColor(appkit::Color::clearColor());
    gc.fillRect(bounds());
    if (!m_dragInProgress) return;
    // Inset by one so the one-point line falls inside the bounds rather than being cut at the
    // edges.
    appkit::BezierPath frame = appkit::BezierPath::rect(bounds().insetBy(1, 1));
    frame.setLineWidth(1);
    gc.setColor(appkit::Color::redColor());
    gc.stroke(frame);
}

unsigned MyDropView::draggingEntered(const appkit::DraggingInfo& info) {
    if (!info.offersFilenames()) return appkit::DragOperationNone;
    m_dragInProgress = true;
    setNeedsDisplay();
    // Link is preferred when the source allows both.
    if (info.sourceOperationMask & appkit::DragOperationLink) return appkit::DragOperationLink;
    if (info.sourceOperationMask & appkit::DragOperationCopy) return appkit::DragOperationCopy;
    return appkit::DragOperationNone;
}

void MyDropView::draggingExited(const appkit::DraggingInfo&) {
    m_dragInProgress = false;
    setNeedsDisplay();
}

bool MyDropView::performDragOperation(const appkit::DraggingInfo& info) {
    if (!info.offersFilenames()) return false;
    // Only the first file of a drop is taken.
    if (m_controller) m_controller->openDraggedFile(info.filenames.front());
    return true;
}

void MyDropView::concludeDragOperation(const appkit::DraggingInfo&) {
    m_dragInProgress = false;
    setNeedsDisplay();
}
