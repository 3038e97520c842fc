// The transparent view over the frame buffer's body where a bitstream file
// is dropped: it frames itself in red while a file drag hovers and hands the
// first dropped path to the controller. It lies inside the frame-buffer box,
// so clicks and right clicks it does not take reach the box as before.
#pragma once

#include "appkit/view.h"

class MyController;

class MyDropView : public appkit::View {
public:
    // Registered for file-name drags; no drag and no controller yet.
    explicit MyDropView(const appkit::Rect& frame);

    void setController(MyController* controller) { m_controller = controller; }

    void drawRect(appkit::GraphicsContext& gc, const appkit::Rect& dirtyRect) override;
    unsigned draggingEntered(const appkit::DraggingInfo& info) override;
    void draggingExited(const appkit::DraggingInfo& info) override;
    bool performDragOperation(const appkit::DraggingInfo& info) override;
    void concludeDragOperation(const appkit::DraggingInfo& info) override;

    bool m_dragInProgress = false;  // a file drag is over the view: the red frame shows

private:
    MyController* m_controller = nullptr;  // not owned
};
