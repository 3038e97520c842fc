// A graph of curves of (x, y) points on one pair of linear axes, with tick
// labels, axis labels, a title, a legend and reference lines, which can
// also write its data as a text table into a text view. Each curve comes as
// a graph dictionary; the first also carries the settings of the whole
// graph. The view keeps only its ranges, tick counts, curves and text view;
// all else is worked out at every draw.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "appkit/graphdictionary.h"
#include "appkit/propertyvalue.h"
#include "appkit/textview.h"
#include "appkit/view.h"

// Keys: "GraphData" (array of points), "GraphColor", "GraphLegend",
// "GraphXMin", "GraphXMax", "GraphYMin", "GraphYMax" (numbers),
// "GraphHLines", "GraphVLines" (arrays of numbers), "GraphHLineColor",
// "GraphVLineColor"; read from the first curve only: "GraphBkgdColor",
// "GraphAxisColor", "GraphLabelColor", "GraphXLabel", "GraphYLabel",
// "GraphTitle", "GraphXTicks", "GraphYTicks".
using GraphDictionary = appkit::PropertyDict;

class LUTGraphView : public appkit::View {
public:
    explicit LUTGraphView(const appkit::Rect& frame);

    bool isOpaque() const override { return true; }
    void drawRect(appkit::GraphicsContext& gc, const appkit::Rect& dirtyRect) override;

    void resetArrays();
    void addGraph(GraphDictionary graph);
    // The text view is the window's; the graph keeps it until given another
    // (or none).
    void setTextView(appkit::TextView* textView) { m_textView = textView; }
    void updateTextView();

    // The drawing steps, in the order drawRect takes them.
    void getMinMaxData();
    void drawFrame(appkit::GraphicsContext& gc);
    void drawAxis(appkit::GraphicsContext& gc);
    void drawLabels(appkit::GraphicsContext& gc);
    void drawAllGraphs(appkit::GraphicsContext& gc);
    void drawOneGraph(appkit::GraphicsContext& gc, const GraphDictionary& graph);
    void drawHVLines(appkit::GraphicsContext& gc);

    appkit::Point scaleData(appkit::Point point) const;
    appkit::AttributedString getAxisLabel(float value) const;
    static float roundUp(float value);
    static appkit::TextAttributes standardTextAttributesWithColor(std::optional<appkit::Color> color);

    float minX() const { return m_minX; }
    float maxX() const { return m_maxX; }
    float minY() const { return m_minY; }
    float maxY() const { return m_maxY; }
    int32_t xTicks() const { return m_xTicks; }
    int32_t yTicks() const { return m_yTicks; }
    appkit::Point origin() const { return m_origin; }
    float xLength() const { return m_xLength; }
    float yLength() const { return m_yLength; }
    const std::vector<GraphDictionary>& graphs() const { return m_arrays; }

private:
    appkit::graph::AxisLayout axisLayout() const;
    const GraphDictionary* firstGraph() const { return m_arrays.empty() ? nullptr : &m_arrays.front(); }
    // A colour of the first curve, black when it or the key is missing.
    appkit::Color firstGraphColor(std::string_view key) const;

    // Ranges only widen: 0 to 1024 is a floor for the life of the view.
    float m_minX = 0;
    float m_maxX = 1024.0f;
    float m_minY = 0;
    float m_maxY = 1024.0f;
    int32_t m_xTicks = 9;
    int32_t m_yTicks = 9;
    appkit::Point m_origin;
    float m_xLength = 0;
    float m_yLength = 0;
    std::vector<GraphDictionary> m_arrays;
    appkit::TextView* m_textView = nullptr;
};
