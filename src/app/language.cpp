// The game's string tables and the keyed lookup the screens build their texts with.
#include "app/language.h"

#include "app/application.h"
#include "common/text_helpers.h"

namespace language {

namespace {

// Turns a key and its arguments into the text a screen shows. get picks the table by the current
// language's code and hands it to lookup, which walks the dotted key through nested objects and
// then fills the numbered placeholders. The tables are built on first use and never changed
// afterwards, so references to them stay good for the run. A key or language that leads to no text
// gives an empty string and no error.
const nlohmann::json& englishTable() {
    // The JSON library makes an object of this list only because each entry is a pair that starts
    // with a string. One entry of another shape would turn the whole table into an array, and no
    // key would be found.
    static const nlohmann::json table = {
        {"exit", "Are you sure you want to quit game?"},
        {"network_error", "Network connection error. Please check your network connection!"},
        {"server_error", "The system is having problems or maintenance. Please try again in a few minutes!"},
        {"error_unknown", "An error occurred can not be determined, please try again!"},
        {"error_text_empty", "Please enter your name!"},
        {"error_text_long", "The name entered is too long (>{1} characters)"},
        {"error_charater_special", "The name does not contain special characters (Aa-Zz, 0-9)"},
        {"send_score", "Do you want to send score to the server?"},
        {"resetdata", "Are you sure you want to reset data? All your progress will be lost."},
        {"txt_gameover", "GAME OVER"},
        {"txt_score", "Score"},
        {"txt_totalscore", "Total score"},
        {"txt_send", "SEND SCORE"},
        {"txt_your_name", "Enter your name"},
        {"txt_sending", "Sending..."},
        {"txt_score_sent", "Your score of {1} has been sent!"},
        {"score_unproven",
         "Your score could not be proven by playing your game again, so it was not listed!"},
        {"score_already_listed", "This game is already on the leaderboard: its score cannot be sent again!"},
        {"score_needs_replays",
         "The leaderboard only takes scores sent with the replays of their game. Please update the game!"},
        {"replay_unavailable",
         "The replays of this score cannot be watched. Please try again in a few minutes!"},
        {"txt_pause", "PAUSED"},
        {"txt_playnow", "PLAY NOW"},
        {"txt_leaderboard", "LEADER BOARD"},
        {"txt_highscore", "High score"},
        {"txt_hud_score", "SCORE"},
        {"txt_hud_jewels", "JEWELS"},
        {"txt_hud_level", "LEVEL"},
        {"txt_credits", "CREDITS"},
        {"txt_music", "Music"},
        {"txt_sound", "Sound FX"},
        {"txt_today", "TODAY"},
        {"txt_thisweek", "THIS WEEK"},
        {"txt_alltime", "ALL TIME"},
        {"txt_loading", "Loading..."},
        {"txt_saved_list", "Saved {1}"},
        {"list_error", "The list from the server could not be read. Please try again in a few minutes!"},
        {"txt_settings", "SETTINGS"},
        {"txt_resetdata", "Reset"},
        {"txt_levelclear", "LEVEL CLEARED"},
        {"txt_notice", "NOTICE"},
        {"txt_exit", "EXIT"},
        {"txt_complete", "COMPLETED"},
        {"txt_levelselect", "LEVEL SELECT"},
        {"txt_world", "WORLD {1}"},
        {"choice_key", "Press a key to config {1} button"},
        {"done_or_back_setupkey", "Press {1} to finish or press {2} to reconfigure"},
        {"txtComplete", "Complete"},
        {"button_early_used", "This key was early used for button {1}"},
        {"setup_key", "CONFIG KEYS"},
        {"key_not_allowed_use", "This key is not allowed to use"},
        {"back_setup_key", "Hold any key for {1} seconds to setup the keys"},
        {"back_again_exit", "Press BACK again to Exit"},
        {"press_any_key_config", "Press any key to config keys for gamepad"},
        {"alert_press_any_key_config", "Press and hold any key to configure keys"},
        {"hint_controls", "{1} move    {2} turn\n{3} faster    {4} drop    {5} pause"},
        {"txt_replay", "REPLAY"},
        {"txt_replay_end", "END OF REPLAY"},
        {"txt_recorded", "RECORDED"},
        {"txt_replayed", "REPLAYED"},
        {"txt_replay_match", "The replay played out as recorded."},
        {"txt_replay_mismatch", "This replay did not play out as recorded:\nthe game no longer plays it the same way."},
        {"txt_result", "RESULT"},
    };
    return table;
}

// The settings may not exist yet (no application): the default language is used then.
std::string currentLanguage() {
    // Read again at each lookup, so a change of language shows in the next text fetched; texts
    // already handed out stay as they are.
    if (game::Application* app = game::applicationOrNull()) return app->playerSettings.language;
    return player_settings::Settings{}.language;
}

// Every occurrence of the placeholder, each replaced once: an inserted text is not searched again.
void replaceAll(std::string& text, const std::string& placeholder, const std::string& value) {
    // The search resumes behind the inserted value. Were it to start over, a value that contains
    // its own placeholder, such as "{1}" put in for "{1}", would keep the loop running for ever.
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

}  // namespace

const nlohmann::json& tables() {
    static const nlohmann::json all = {{"en", englishTable()}};
    return all;
}

std::string get(const std::string& key, std::initializer_list<Arg> args) {
    // The language must match a table's code exactly. There is no falling back to English for a
    // language without a table.
    const auto table = tables().find(currentLanguage());
    if (table == tables().end()) return "";
    return lookup(*table, key, args);
}

std::string lookup(const nlohmann::json& table, const std::string& key, std::initializer_list<Arg> args) {
    // A null value that stands for "not found". Once the walk lands on it, the next segment stops
    // the loop, and the string check below turns it into an empty result.
    static const nlohmann::json missing;
    // The walk moves a pointer through the table, so nothing is copied until the text itself is
    // found.
    const nlohmann::json* value = &table;
    for (const std::string& segment : text_helpers::split(key, '.')) {
        // A key may go on past a text ("txt_score.x"): the rest is ignored and the text still counts.
        if (!value->is_structured()) break;
        // An array has no named entries, so any segment asked of one counts as missing. The
        // iterator is compared with the end of the same value it came from, before `value` moves
        // on.
        const auto entry = value->is_object() ? value->find(segment) : value->end();
        value = entry != value->end() ? &*entry : &missing;
    }
    // The walk can also end on a nested table, a number or the null value, and none of these is a
    // text to show.
    if (!value->is_string()) return "";
    std::string text = value->get<std::string>();
    int index = 0;
    for (const Arg& arg : args) {
        // Counted before the check for a text, so an empty argument still uses up its number:
        // {std::nullopt, 5} leaves "{1}" standing and puts "5" in for "{2}".
        ++index;
        // The closing brace is part of the placeholder, so "{1}" does not match within "{10}".
        // With the argument 20, "error_text_long" ends in "(>20 characters)".
        if (arg.text()) replaceAll(text, "{" + std::to_string(index) + "}", *arg.text());
    }
    return text;
}

}  // namespace language
