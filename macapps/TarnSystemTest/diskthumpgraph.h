// The system test's result graph: line graphs of the per-transaction rates
// of a single test, or of the read and write rates of a sweep, with axes
// that start from nothing at every drawing, K and M tick labels, a legend,
// reference lines, and the same data as a coloured table in a text view.
#pragma once

#include <cstdint>
#include <vector>

#include "appkit/graphdictionary.h"
#include "appkit/textview.h"
#include "appkit/view.h"

class DiskThumpGraph : public appkit::View {
public:
    explicit DiskThumpGraph(const appkit::Rect& frame);

    bool isOpaque() const override { return true; }
    void drawRect(appkit::GraphicsContext& gc, const appkit::Rect& dirtyRect) override;

    void resetArrays();
    // The controller adds its dictionaries again after every change, so a
    // copy draws as the shared dictionary would.
    void addGraph(appkit::GraphDictionary graph);
    void setTextView(appkit::TextView* textView) { m_textView = textView; }
    void updateTextView();

    void getMinMaxData();
    void drawFrame(appkit::GraphicsContext& gc);
    void drawAxis(appkit::GraphicsContext& gc);
    void drawLabels(appkit::GraphicsContext& gc);
    void drawAllGraphs(appkit::GraphicsContext& gc);
    void drawOneGraph(appkit::GraphicsContext& gc, const appkit::GraphDictionary& graph);
    void drawHVLines(appkit::GraphicsContext& gc);

    appkit::Point scaleData(appkit::Point point) const;
    static float roundUp(float value) { return appkit::graph::roundUp(value); }
    static appkit::AttributedString getAxisLabel(float value);
    static appkit::TextAttributes standardTextAttributesWithColor(std::optional<appkit::Color> color) {
        return appkit::graph::standardTextAttributes(color);
    }

    float minX() const { return m_minX; }
    float maxX() const { return m_maxX; }
    float minY() const { return m_minY; }
    float maxY() const { return m_maxY; }
    int32_t xTicks() const { return m_xTicks; }
    int32_t yTicks() const { return m_yTicks; }
    appkit::Point origin() const { return m_origin; }
    const std::vector<appkit::GraphDictionary>& graphs() const { return m_arrays; }

private:
    appkit::graph::AxisLayout axisLayout() const;

    float m_minX = 0;
    float m_maxX = 600;
    float m_minY = 0;
    float m_maxY = 400;
    int32_t m_xTicks = 7;
    int32_t m_yTicks = 5;
    appkit::Point m_origin{40, 20};
    float m_xLength = 0;
    float m_yLength = 0;
    std::vector<appkit::GraphDictionary> m_arrays;
    appkit::TextView* m_textView = nullptr;
};
