#pragma once
// The sizes of one message row for a list width: how wide the bubble may be, how wide its
// text runs, and the size of a picture or a round video message inside it.

struct MessageWrapInput {
    float width = 0;       // list width, or the row's own width when the list's is unknown
    float listHeight = 0;  // 0 when unknown
    float uiScale = 1;
    float senderColumn = 0;  // preferred widths of the avatar column and its gap
    bool outgoing = false;
    bool voice = false;
    float padX = -1;  // the bubble's horizontal padding; below 0: the text padding 18 s
    bool mediaRow = false;
    bool videoNote = false;
    int mediaW = 0;  // picture size, 0 when unknown
    int mediaH = 0;
};

struct MessageWrap {
    bool valid = false;   // false when no width is known yet
    float available = 0;  // A: width left after the padding and the sender column
    float bubble = 0;     // B: the widest the bubble may be
    float inner = 0;      // I: B without the bubble's padding
    float mediaW = 0;     // media rows: the picture's size
    float mediaH = 0;
    float outer = 0;  // media rows: the bubble's width around the picture
    float text = 0;   // T: the widest a text line may run
};

MessageWrap compute_message_wrap(const MessageWrapInput &in);
