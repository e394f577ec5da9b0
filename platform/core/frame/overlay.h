// overlay.h -- cards over the cabinet: layers the platform draws in front
// of the game's picture, which the game knows nothing of. The card of the
// controls is one (controls.cpp); any other card the platform shows over
// the cabinet is a Layer of its own, added the same way.
//
// How a layer lives:
// - While it is up it is drawn at the end of every frame, after the game's
//   last call and before the frame is composed (FlipScreen), with the calls
//   the game itself draws with (DrawImageRect, DrawFilledBox, DrawText),
//   which are recorded with the frame's own. So the damage of a frame
//   (damage.h) covers a layer that comes, goes or changes, and whatever of
//   the game's picture changes under it, and every check of exactness holds
//   as it does for the game's calls; nothing is drawn while drawing still
//   goes to the visible screen (the loading text).
// - A layer's pictures come from Data/ through LoadImageFile, loaded when it
//   first needs them in a game: a game's pictures go with the game (Forget).
// - While no layer is up nothing at all is drawn, recorded or loaded: the
//   game's frames are exactly the game's, on every system.
// - Keys: every key that goes down (a place of the keyboard, a game key
//   that a controller or a touch button holds) is offered to the layers
//   before the game sees it. The topmost layer that is up may take it
//   (TakeKey). With none up, each layer in the order they were added may
//   come up on it (Summon), taking it. A key taken is never held for the
//   game, not even while it stays down after the layer has gone: the game
//   sees that key again only once it has been let go and pressed anew. A
//   key not taken reaches the game as ever.
// - Every layer hears of each frame shown (Tick, with the frame's number in
//   its game, counted from 1), up or not, before the layers are drawn: a
//   layer that comes by itself comes there.
// - When a game ends (its PlatformEnd, a New game's included) every layer
//   goes down and forgets what it held for that game (Forget).
//
// Everything here runs on the game's one thread. Never included by the
// game.
#ifndef PINCHWELL_CORE_OVERLAY_H
#define PINCHWELL_CORE_OVERLAY_H

namespace pw::core {

class Layer {
public:
    virtual ~Layer() = default;
    // Draws the layer over the game's frame on a screen of width x height
    // pixels, with the game's drawing calls. Called once a frame while up.
    virtual void Draw(int width, int height) = 0;
    // A key went down while this is the topmost layer up: true takes it
    // from the game (the layer may go down on it, HideLayer).
    virtual bool TakeKey(int key) = 0;
    // A key went down while no layer is up: true brings this layer up
    // (ShowLayer) and takes the key. A layer also hears here of every key
    // the game gets while none is up.
    virtual bool Summon(int key) {
        (void)key;
        return false;
    }
    // A frame of the game is about to be composed: its number in the game.
    virtual void Tick(long long frame) { (void)frame; }
    // The game has ended: the layer is down; its pictures are gone.
    virtual void Forget() {}
};

// Makes a layer known to the core, once, before the game starts: it hears
// of keys and frames from then on. The core's own layers add themselves.
void AddLayer(Layer* layer);
// Up, on top of any other layer that is up; down.
void ShowLayer(Layer* layer);
void HideLayer(Layer* layer);
bool LayerShown(const Layer* layer);
bool AnyLayerShown();

// ---- the core's own calls -------------------------------------------------

// FlipScreen, before the frame is composed: every layer's Tick, then the
// layers up drawn, the lowest first.
void DrawLayers(long long frame);
// keys.cpp, for a key going down: true when a layer took it.
bool OfferKey(int key);
// PlatformEnd: every layer down and forgotten.
void ForgetLayers();

// ---- the hall of fame (fame.cpp) ----------------------------------------------

// The initials and the table over the dead cabinet (halloffame.h): up by
// itself once a game played by hand has shown a result among the ten best.
Layer* HallOfFameLayer();

// ---- the card of the controls (controls.cpp) --------------------------------

// The card itself, the first layer the core knows.
Layer* ControlsCard();

// F1, by its PC scan code: brings the card up (any key takes it down again).
// A controller's guide button holds it, and Back tapped (let go before it
// quits) presses it.
constexpr int kControlsKey = 0x3B;
// The card comes by itself at this frame of a new game (ten seconds in)
// when no key has gone down since it started, unless a demo plays there.
constexpr long long kControlsAfter = 600;
// The page's "?" button: up, or down when it is up.
void ToggleControls();
bool ControlsShown();
// The touch buttons are in use (the page shows them): the card names them.
void UseTouchNames(bool on);

}  // namespace pw::core

#endif
