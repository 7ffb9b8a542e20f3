#pragma once

// Text on the helper's canvases: CSS font shorthands ("400 10px \"IBM Plex
// Mono\",ui-monospace,monospace") resolved per character against the faces
// given (the page's own font files) and then the system's fonts for the
// generic families, as a browser falls back; glyphs placed by their unhinted
// advances and drawn with cairo. Main thread only.

#include <cairo.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CanvasText
{
public:
    CanvasText();
    ~CanvasText();
    CanvasText (const CanvasText&) = delete;
    CanvasText& operator= (const CanvasText&) = delete;

    // A face from font file bytes (TrueType, OpenType, WOFF or WOFF2), for a
    // family and weight. The bytes must outlive this object.
    bool addFace (const std::string& family, int weight, const unsigned char* bytes, std::size_t size);

    // The width of the text in the font, in the font's pixels.
    double measure (const std::string& font, const std::string& text) const;

    // Draws with the context's source at (x, y) in its user space; align
    // "left", "start", "right", "end" or "center"; baseline "alphabetic" (or
    // "top", "middle", "bottom").
    void draw (cairo_t* cr, const std::string& font, const std::string& text, double x, double y,
               const std::string& align, const std::string& baseline) const;

    struct Font
    {
        int weight = 400;
        double size = 10.0;
        std::vector<std::string> families;
    };
    static Font parseFont (const std::string& shorthand);

private:
    struct Face;
    struct Run
    {
        const Face* face = nullptr;
        std::vector<cairo_glyph_t> glyphs;
    };

    // The glyphs of the text from the first face that has each character,
    // x from 0; the total advance in `width`.
    std::vector<Run> layOut (const Font& font, const std::string& text, double& width) const;
    const Face* faceFor (const Font& font, char32_t c) const;
    const Face* systemFace (const std::string& generic, int weight, char32_t c) const;

    std::vector<std::unique_ptr<Face>> faces;
    mutable std::vector<std::unique_ptr<Face>> systemFaces;
    mutable std::map<std::string, const Face*> systemByKey;
};
