// overlay.cpp -- the layers over the cabinet (overlay.h): which are known,
// which are up and in what order, the keys offered to them and their
// drawing at the end of each frame.
#include "overlay.h"

#include "core.h"
#include "damage.h"

#include <algorithm>

namespace pw::core {
namespace {

constexpr int kLayerLimit = 8;

struct Layers {
    Layer* known[kLayerLimit] = {};
    int count = 0;
    Layer* up[kLayerLimit] = {};  // the lowest first
    int shown = 0;
};

// The core's own card is known from the first use on.
Layers& All() {
    static Layers layers = [] {
        Layers l;
        l.known[l.count++] = ControlsCard();
        l.known[l.count++] = HallOfFameLayer();
        return l;
    }();
    return layers;
}

}  // namespace

void AddLayer(Layer* layer) {
    Layers& l = All();
    if (layer == nullptr || l.count >= kLayerLimit) return;
    if (std::find(l.known, l.known + l.count, layer) != l.known + l.count) return;
    l.known[l.count++] = layer;
}

void ShowLayer(Layer* layer) {
    HideLayer(layer);
    Layers& l = All();
    if (layer != nullptr && l.shown < kLayerLimit) l.up[l.shown++] = layer;
}

void HideLayer(Layer* layer) {
    Layers& l = All();
    Layer** end = std::remove(l.up, l.up + l.shown, layer);
    l.shown = static_cast<int>(end - l.up);
}

bool LayerShown(const Layer* layer) {
    const Layers& l = All();
    return std::find(l.up, l.up + l.shown, layer) != l.up + l.shown;
}

bool AnyLayerShown() { return All().shown > 0; }

void DrawLayers(long long frame) {
    Layers& l = All();
    for (int i = 0; i < l.count; ++i) l.known[i]->Tick(frame);
    if (l.shown == 0 || DrawingToFront()) return;
    const Screen& s = RawScreen();
    // a layer drawing may take itself or another down: drawn from a copy
    Layer* up[kLayerLimit];
    const int n = l.shown;
    std::copy(l.up, l.up + n, up);
    for (int i = 0; i < n; ++i) up[i]->Draw(s.width, s.height);
}

bool OfferKey(int key) {
    Layers& l = All();
    if (l.shown > 0) return l.up[l.shown - 1]->TakeKey(key);
    // each in turn, until one comes up on it
    for (int i = 0; i < l.count; ++i) {
        if (l.known[i]->Summon(key)) return true;
    }
    return false;
}

void ForgetLayers() {
    Layers& l = All();
    l.shown = 0;
    for (int i = 0; i < l.count; ++i) l.known[i]->Forget();
}

}  // namespace pw::core
