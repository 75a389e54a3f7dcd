// The game's one keyboard over a real dialog: Backspace, the desktop's back key, edits the name and leaves
// the dialog beneath alone; Escape closes only the keyboard.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app/application.h"
#include "app/startup.h"
#include "ui/dialogs.h"
#include "support/harness.h"

namespace {

// Starts the whole game, shows a message dialog, then focuses a text box tied to the application's
// shared keyboard, so that the keyboard opens last, with the dialog still up. Each key press is
// then checked against both.
TEST(GameKeyboard, BackspaceEditsTheNameAndNeverClosesTheDialogBeneath) {
    testing_support::Harness h;
    h.saveRemoteKeys();
    startup::startApplication(h.rt());
    auto waitFor = [&](const std::function<bool()>& done) {
        for (double end = h.rt().now() + 5000; !done() && h.rt().now() < end;) h.frames(1);
        return done();
    };
    // The application can still be null in the first frames. waitFor runs one frame at a time for
    // up to 5000 ms of the runtime's clock, and a timeout stops the test before application() is
    // used.
    ASSERT_TRUE(waitFor([] { return game::applicationOrNull() && key_controller::isScreenShown(); }));
    auto keyboard = game::application().keyboard;
    ASSERT_TRUE(keyboard);
    EXPECT_EQ(keyboard->options().keyControllerOk, key_controller::Action::Select);

    auto dialog = dialogs::newMessage(game::application(), nullptr, "T", "text", 2);
    dialog->show();
    ASSERT_TRUE(waitFor([&] { return dialog->isShown(); }));
    onscreen_keyboard::TextBox::Options o;
    o.keyboard = keyboard;
    o.width = 400;
    auto box = onscreen_keyboard::newTextBox(o);
    h.rt().stage().insert(box);
    box->setText("Ann");
    box->setFocus();
    ASSERT_TRUE(waitFor([&] { return keyboard->isOpen(); }));

    // "Ann" loses one letter in the keyboard's buffer.
    h.press("deleteBack");
    h.advance(300);
    EXPECT_EQ(keyboard->getBuffer(), "An");
    EXPECT_TRUE(keyboard->isOpen());
    EXPECT_TRUE(dialog->isShown());

    // Waiting for alpha 0 as well as isOpen() puts the dialog check after the fade-out; the box
    // keeps the edited "An".
    h.press("back");
    ASSERT_TRUE(waitFor([&] { return !keyboard->isOpen() && keyboard->view()->alpha == 0; }));
    EXPECT_EQ(box->getText(), "An");
    EXPECT_TRUE(dialog->isShown()) << "Escape closed the keyboard only";
}

}  // namespace
