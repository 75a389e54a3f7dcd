// Services of the device the game runs on: what it is, its screen, its power and system settings.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/random.h"

namespace platform {

class Device {
  public:
    using UrlOpener = std::function<bool(const std::string&)>;
    using ClipboardReader = std::function<std::string()>;

    // The operating system's name, as the game and its web service know it ("iPhone OS" for iOS).
    std::string platformName() const;
    // A backend that knows better (or a test) names the platform itself; empty goes back to SDL's name.
    void setPlatformName(std::string name) { platformName_ = std::move(name); }
    // The device model, "" when the backend does not know it.
    std::string model() const { return model_; }
    void setModel(std::string m) { model_ = std::move(m); }

    // Size of the screen or window in device pixels; the backend keeps it up to date.
    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }
    void setPixelSize(int w, int h) {
        pixelWidth_ = w;
        pixelHeight_ = h;
    }

    // True in developer builds on the desktop, unless a tool said otherwise: screenshots show what a
    // player's device shows.
    bool isSimulator() const;
    void setSimulator(bool simulator) { simulator_ = simulator; }

    // These are wishes of the game; the backend reads them back and applies what its platform allows.
    void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
    bool statusBarHidden() const { return statusBarHidden_; }
    // Disabling the idle timer keeps the screen from dimming while the game is played.
    void setIdleTimer(bool enabled);
    bool idleTimer() const { return idleTimer_; }
    void setMultitouch(bool enabled) { multitouch_ = enabled; }
    bool multitouch() const { return multitouch_; }

    // Opens a web page in the system browser. Only http and https addresses without spaces or control
    // characters are passed on; anything else is refused with a line on stderr. Returns whether it opened.
    bool openUrl(const std::string& url);
    // Replaces the system browser (the headless backend and tests record the address instead).
    void setUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }

    // Text input from a physical keyboard (text events, the system's input method) is on only while the game
    // edits a text; the backend follows the wish.
    void setTextInput(bool on) { textInput_ = on; }
    bool textInput() const { return textInput_; }
    // The system clipboard's text, "" when it holds none; the backend (or a test) provides the reader.
    std::string clipboardText() const { return clipboardReader_ ? clipboardReader_() : std::string(); }
    void setClipboardReader(ClipboardReader reader) { clipboardReader_ = std::move(reader); }

    void requestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    Random& random() { return random_; }

  private:
    std::string model_;
    std::string platformName_;
    int pixelWidth_ = 1280;  // the default window until the backend says otherwise
    int pixelHeight_ = 720;
    bool statusBarHidden_ = false;
    bool idleTimer_ = true;
    bool multitouch_ = false;
    bool quitRequested_ = false;
    bool textInput_ = false;
    ClipboardReader clipboardReader_;
    std::optional<bool> simulator_;
    UrlOpener opener_;
    Random random_;
};

}  // namespace platform
