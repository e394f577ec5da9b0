// template_platform.h -- the template platform's two controls, for the
// core's contract tests that run on it. A platform made from the template
// drops this header.
#ifndef PINCHWELL_TEMPLATE_PLATFORM_H
#define PINCHWELL_TEMPLATE_PLATFORM_H

namespace pw::templ {

// The window "closes" once this many frames have been shown (600 at first).
void SetTemplateFrames(long long frames);

// Frames shown since the window opened.
long long TemplateFramesShown();

}  // namespace pw::templ

#endif
