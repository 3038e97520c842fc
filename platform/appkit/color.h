// Calibrated RGB colours with single-precision components, as the old
// platform's colour objects hold them, and the named colours the programs use.
#pragma once

namespace appkit {

struct Color {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;

    static Color calibrated(float r, float g, float b, float a) { return {r, g, b, a}; }
    static Color clearColor() { return {0, 0, 0, 0}; }
    static Color blackColor() { return {0, 0, 0, 1}; }
    static Color whiteColor() { return {1, 1, 1, 1}; }
    static Color redColor() { return {1, 0, 0, 1}; }
    static Color greenColor() { return {0, 1, 0, 1}; }
    static Color grayColor() { return {0.5f, 0.5f, 0.5f, 1}; }
    static Color lightGrayColor() { return {2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 1}; }
    // The background of every window in the layer's fixed palette.
    static Color windowBackgroundColor() { return {0.93f, 0.93f, 0.93f, 1}; }
    // The ring around the control that has the keyboard focus.
    static Color keyboardFocusIndicatorColor() { return {0.23f, 0.51f, 0.87f, 1}; }

    friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace appkit
