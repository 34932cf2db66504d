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
// searching the web for the phrase.
//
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
    // `anchor`: the view whose points show() is given (the sheet's viewport); `searchWeb`
    // opens the web's page for a phrase.
    DefinitionPopup(QWidget* anchor, std::shared_ptr<const Dictionary> dictionary,
                    std::function<void(const std::string&)> searchWeb);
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

    QPointer<QWidget> anchor_;
    std::shared_ptr<const Dictionary> dictionary_;
    std::function<void(const std::string&)> searchWeb_;
    DefinitionText text_;
    std::unique_ptr<DefinitionPanel> panel_;
    QPointer<Window> window_;
    ColorScheme* scheme_;
    std::optional<ColorScheme::Scheme> forced_;
    bool filtering_ = false;
};

}  // namespace nolby
