#pragma once
// Every enumeration of the toolkit, in one place. Product code often names these
// only by their number (for example "scaling method 0" or "scroll position 1"), so
// each value below is fixed and the comment says what it does here.

#include <QMetaType>

namespace bb::cascades {

// Where a control sits across the free space its parent gives it.
struct HorizontalAlignment {
    enum Type { Left = 0, Right = 1, Center = 2, Fill = 3, Default = Left };
};
struct VerticalAlignment {
    enum Type { Top = 0, Bottom = 1, Center = 2, Fill = 3, Default = Top };
};

struct LayoutOrientation {
    enum Type { TopToBottom = 0, BottomToTop = 1, LeftToRight = 2, RightToLeft = 3 };
};

// How an ImageView draws its picture into its own rectangle.
//   AspectFit (0): shrink or grow to fit inside, keeping the aspect ratio, centred.
//   Fill (1): stretch to cover the whole rectangle exactly.
//   None (2): the picture's own pixel size, centred and clipped.
//   AspectFill (3): cover the whole rectangle keeping the aspect ratio, cropped.
struct ScalingMethod {
    enum Type { AspectFit = 0, Fill = 1, None = 2, AspectFill = 3 };
};

// Loading effect of an ImageView; accepted and stored, pictures appear at once.
struct ImageViewLoadEffect {
    enum Type { Default = 0, None = 1, FadeZoom = 2, Fade = 3 };
};

// Full: the control and its children take touches. None: neither does.
// PassThrough (2): the control itself is never the target, its children may be.
struct TouchPropagationMode {
    enum Type { Full = 0, None = 1, PassThrough = 2 };
};

// Auto shows text as written (it never guesses rich text here); Html renders markup.
struct TextFormat {
    enum Type { Auto = 0, Plain = 1, Html = 2 };
};

// PercentageValue (2): the size is TextStyle::fontSizeValue() percent of the default.
struct FontSize {
    enum Type {
        Default = 0,
        PointValue = 1,
        PercentageValue = 2,
        XXSmall = 3,
        XSmall = 4,
        Small = 5,
        Medium = 6,
        Large = 7,
        XLarge = 8,
        XXLarge = 9
    };
};
struct FontWeight {
    enum Type { Default = 0, Normal = 1, Bold = 2, W100 = 3 };
};
struct TextAlign {
    enum Type { Default = 0, Left = 1, Center = 2, Right = 3, Justify = 4 };
};

// What a text field takes and how it shows it. Password (4) and NumericPassword (9) draw
// every character as a bullet; the other modes draw the text as typed.
struct TextFieldInputMode {
    enum Type {
        Default = 0,
        Text = 1,
        EmailAddress = 2,
        Url = 3,
        Password = 4,
        PhoneNumber = 5,
        NumbersAndPunctuation = 6,
        Chat = 7,
        Pin = 8,
        NumericPassword = 9
    };
};

// Container background pictures: NoRepeat (0) stretches the picture over the container.
struct RepeatPattern {
    enum Type { NoRepeat = 0, X = 1, Y = 2, XY = 3 };
};

struct ScrollMode {
    enum Type { None = 0, Vertical = 1, Horizontal = 2, Both = 3 };
};
// Animations are not played here: every scroll ends where it would end animated.
struct ScrollAnimation {
    enum Type { None = 0, Smooth = 1, Default = Smooth };
};
struct ScrollPosition {
    enum Type { Beginning = 0, End = 1 };
};
// Main: the list the device's scroll keys drive; None: not driven.
struct ScrollRole {
    enum Type { None = 0, Main = 1, Default = None };
};
// What a list keeps in view when rows arrive. Beginning (1): when the view shows
// the first row, rows inserted at the top are shown (the view stays at the
// beginning). End (2): when the view shows the last row, appended rows are
// scrolled into view. Default (0): the rows already on screen stay where they are.
struct ListViewStickToEdgePolicy {
    enum Type { Default = 0, Beginning = 1, End = 2 };
};

// A page's action bar. Hidden (3): the page has no action bar at all.
struct ChromeVisibility {
    enum Type { Default = 0, Visible = 1, Overlay = 2, Hidden = 3 };
};
using ActionBarVisibility = ChromeVisibility;

// The tabbed pane's side menu: Hidden (0), VisibleCompact (1, icons only, shown
// here like the full one) and VisibleFull (2, over the whole width).
struct SidebarState {
    enum Type { Hidden = 0, VisibleCompact = 1, VisibleFull = 2 };
};

// Which properties of a foreign window follow the control; 0x0B = Position | Size | Visible.
struct WindowProperty {
    enum Type { None = 0x0, Position = 0x1, Size = 0x2, SourceSize = 0x4, Visible = 0x8, All = 0xF };
};

struct TouchType {
    enum Type { Down = 0, Move = 1, Up = 2, Cancel = 3 };
};
struct PropagationPhase {
    enum Type { None = 0, Capturing = 1, AtTarget = 2, Bubbling = 3 };
};
// StartTracking: after the reaction's event the touch point stays with the
// control: moves and the release keep coming to it outside its bounds.
struct TouchResponse {
    enum Type { None = 0, StartTracking = 1 };
};

struct VisualStyle {
    enum Type { Bright = 1, Dark = 2 };
};

struct HighlightAppearance {
    enum Type { Default = 0, Full = 1, Frame = 2, None = 3 };
};

struct DataModelChangeType {
    enum Type { Init = 0, AddRemove = 1, Update = 2 };
};

}  // namespace bb::cascades

Q_DECLARE_METATYPE(bb::cascades::SidebarState::Type)
Q_DECLARE_METATYPE(bb::cascades::VisualStyle::Type)
Q_DECLARE_METATYPE(bb::cascades::DataModelChangeType::Type)
Q_DECLARE_METATYPE(bb::cascades::TouchType::Type)
Q_DECLARE_METATYPE(bb::cascades::ScrollPosition::Type)
