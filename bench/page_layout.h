// Where bench/page.ps leaves its two picture frames, in points of the A4
// page (origin bottom-left), for pasting photographs into the rendered page.
#pragma once

struct PictureFrame {
    double left, bottom, width, height;  // points
};

constexpr double kPageHeightPoints = 842.0;
constexpr PictureFrame kPictureFrames[] = {
    {50.0, 290.0, 265.0, 238.0},  // figure 1, beside the right-hand text column
    {315.0, 56.0, 230.0, 104.0},  // figure 2, beside the last paragraph
};
