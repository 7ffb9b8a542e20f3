#pragma once

// The command stream the page's scene writes for the helper's canvases
// (page/src/native/hostCanvas.js): each command is its opcode, the target
// canvas's id and its numbers, all as doubles. The opcodes are given to the
// script by name, so this table is their one source; the page's tests read
// it (page/test/native/fakeHost.js) to check what hostCanvas.js writes.

#include <cstddef>
#include <functional>

class CanvasSurface;

namespace canvasCommands
{
// Opcode, name, count of numbers after the canvas id (-1: counted by the command).
#define QUILLMERE_CANVAS_OPS(X)                  \
    X (save, "SAVE", 0)                          \
    X (restore, "RESTORE", 0)                    \
    X (setTransform, "SET_TRANSFORM", 6)         \
    X (transform, "TRANSFORM", 6)                \
    X (setAlpha, "SET_ALPHA", 1)                 \
    X (setOperator, "SET_OPERATOR", 1)           \
    X (setSmoothing, "SET_SMOOTHING", 1)         \
    X (setFillColour, "SET_FILL_COLOUR", 4)      \
    X (setStrokeColour, "SET_STROKE_COLOUR", 4)  \
    X (setFillGradient, "SET_FILL_GRADIENT", -1) \
    X (setLine, "SET_LINE", 3)                   \
    X (beginPath, "BEGIN_PATH", 0)               \
    X (closePath, "CLOSE_PATH", 0)               \
    X (moveTo, "MOVE_TO", 2)                     \
    X (lineTo, "LINE_TO", 2)                     \
    X (rect, "RECT", 4)                          \
    X (roundRect, "ROUND_RECT", 5)               \
    X (arc, "ARC", 6)                            \
    X (fill, "FILL", 0)                          \
    X (stroke, "STROKE", 0)                      \
    X (clip, "CLIP", 0)                          \
    X (fillRect, "FILL_RECT", 4)                 \
    X (clearRect, "CLEAR_RECT", 4)               \
    X (drawImage, "DRAW_IMAGE", 9)

enum class Op
{
    none,
#define QUILLMERE_OP_ENUM(id, name, count) id,
    QUILLMERE_CANVAS_OPS (QUILLMERE_OP_ENUM)
#undef QUILLMERE_OP_ENUM
        end
};

// Calls fn with each opcode's name and number.
void forEachName (const std::function<void (const char* name, int op)>& fn);

// Runs `count` numbers of commands. A command for a canvas id that finds
// no canvas, or with a number that is not finite, is skipped (the canvas
// drops geometry beyond what it can draw); an unknown opcode or a command
// cut short ends the run: the stream is the script's, and what follows
// cannot be read. Returns false when it ended early.
bool run (const double* commands, std::size_t count, const std::function<CanvasSurface*(int id)>& canvas);
} // namespace canvasCommands
