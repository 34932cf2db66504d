#pragma once
// The definition panel on screen, where the desktop has none to lend: a small window of its
// own at the word (its phrase on the word's baseline, kept within the screen) that shows
// the dictionary's entry for a phrase, drawn by DefinitionPanel in the light or dark
// colours the desktop prefers.
//
// It never takes the keyboard: the learner's typing goes on reaching the sheet (a key that
// types or edits puts the panel away, so it hides no note), and the window does not take
// focus when it shows. It closes on Escape, on a click anywhere outside it, when the app
// loses the desktop's focus, and when the sheet under it moves (the sheet calls close()).
// The wheel over it scrolls a long entry inside it. Without an entry it offers one action,
// searching the web for the phrase: the panel stays until a browser has taken the search
// (the browser coming forward puts it away too), and says so when there is none to take it.
//
// It shows where DefinitionPanel places it: on the word, or above it near the screen's foot.
// The window is made at the first look-up and kept; the dictionary is opened then too.

#include "platform/Definitions.h"
#include "platform/dictionary/Dictionary.h"
#include "sheet/DefinitionLines.h"
#include "ui/library/ColorScheme.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace nolby {

class DefinitionPanel;

class DefinitionPopup final : public QObject, public Definitions {
public:
    // Opens the web's page for a phrase, then tells whether a browser took it.
    using SearchWeb = std::function<void(const std::string& phrase, std::function<void(bool opened)> done)>;

    // `anchor`: the view whose points show() is given (the sheet's viewport).
    DefinitionPopup(QWidget* anchor, std::shared_ptr<const Dictionary> dictionary, SearchWeb searchWeb);
    ~DefinitionPopup() override;

    void show(const std::string& phrase, Point at, double size) override;
    void close() override;
    bool showing() const;

    // The panel's window (null before the first look-up), what it says and how it is laid
    // out, how far its body is scrolled, and where its phrase's baseline starts on the screen.
    QWidget* window() const;
    const DefinitionText& text() const { return text_; }
    const DefinitionPanel* panel() const { return panel_.get(); }
    double scrolled() const;
    QPointF baselineOnScreen() const;
    // Light or dark: the desktop's preference unless one is given.
    void setScheme(std::optional<ColorScheme::Scheme> scheme);
    bool dark() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Window;

    // Lays the panel out for text_ and puts its window where it goes for the word.
    void present();
    // The search button was pressed.
    void searchWeb();

    QPointer<QWidget> anchor_;
    std::shared_ptr<const Dictionary> dictionary_;
    SearchWeb searchWeb_;
    DefinitionText text_;
    Point at_;          // the word's baseline, in the anchor's points
    double size_ = 0;   // and the size its text is set at
    int shown_ = 0;     // counts each showing and closing: a late answer to a search is let be
    bool searching_ = false;
    std::unique_ptr<DefinitionPanel> panel_;
    QPointer<Window> window_;
    ColorScheme* scheme_;
    std::optional<ColorScheme::Scheme> forced_;
    bool filtering_ = false;
};

}  // namespace nolby
