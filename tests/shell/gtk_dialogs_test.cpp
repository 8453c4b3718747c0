// The GTK password dialog on a real display (skipped without one).

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "shell/host.hpp"

namespace tv::shell {
namespace {

// Depth-first search that returns the first widget of `type`, with `w` itself counted. It descends
// only through containers and stops at the first hit.
template <class T>
T* find_child(GtkWidget* w, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(w, type)) return reinterpret_cast<T*>(w);
  if (!GTK_IS_CONTAINER(w)) return nullptr;
  T* found = nullptr;
  // The list returned here belongs to the caller, so it is freed below once the loop ends.
  GList* children = gtk_container_get_children(GTK_CONTAINER(w));
  for (GList* c = children; c && !found; c = c->next)
    found = find_child<T>(GTK_WIDGET(c->data), type);
  g_list_free(children);
  return found;
}

// Dispatches only the events already pending and returns without blocking, so a timeout that is
// not yet due is left unrun.
void settle() {
  while (gtk_events_pending()) gtk_main_iteration();
}

// Runs the main loop until `done`: a button pressed by a key clicks only
// after its short press animation.
void settle_until(const std::function<bool()>& done) {
  // A 20-second cap keeps a handler that never fires from hanging the test. The count check after
  // it then fails instead.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < give_up) {
    // This is a non-blocking iteration. When nothing was dispatched, it sleeps 5 ms rather than
    // spinning.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A final drain lets work queued by the answer, such as hiding the dialog, run before the test
  // inspects the windows.
  settle();
}

class GtkDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so window_ stays null and TearDown skips the destroy.
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(window_);
    // The provider is built over this window, and shown() finds dialogs by their transient parent
    // being exactly this window.
    dialogs_ = gtk_dialogs(GTK_WINDOW(window_));
  }
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
    settle();
  }

  // The visible dialog that stands over our window, if any.
  GtkDialog* shown() {
    // If more than one visible dialog matches, the last one in the toplevel list is returned.
    GtkDialog* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next) {
      if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)) &&
          gtk_window_get_transient_for(GTK_WINDOW(w->data)) == GTK_WINDOW(window_))
        found = GTK_DIALOG(w->data);
    }
    g_list_free(all);
    return found;
  }

  GtkWidget* window_ = nullptr;
  std::unique_ptr<DialogProvider> dialogs_;
};

TEST_F(GtkDialogs, PasswordIsMaskedAndAnsweredOnce) {
  struct Case {
    const char* name;
    std::function<void(GtkDialog*, GtkEntry*)> answer;
    // Whether the callback should report the typed text (true) or report no answer (false).
    bool given;
  };
  const Case cases[] = {
      {"OK", [](GtkDialog* d, GtkEntry*) {
         gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(d, GTK_RESPONSE_OK)));
       }, true},
      {"Enter in the entry", [](GtkDialog*, GtkEntry* e) { g_signal_emit_by_name(e, "activate"); },
       true},
      {"Cancel", [](GtkDialog* d, GtkEntry*) {
         gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(d, GTK_RESPONSE_CANCEL)));
       }, false},
      {"Escape", [](GtkDialog* d, GtkEntry*) { g_signal_emit_by_name(d, "close"); }, false},
      {"window closed", [](GtkDialog* d, GtkEntry*) { gtk_window_close(GTK_WINDOW(d)); }, false},
  };
  // The text holds a space and non-ASCII bytes, so it must come back byte for byte.
  const std::string typed = "p\xc3\xa4ss w0rd";
  for (const auto& c : cases) {
    // This counts callback calls per case, so an answer delivered twice shows as 2.
    int answers = 0;
    std::optional<std::string> got;
    dialogs_->password({"Tessavane needs your password to install version 0.2.0."},
                       [&](bool given, std::string_view text) {
                         ++answers;
                         if (given) got = std::string(text);
                       });
    // Lets the dialog be created and mapped before it is looked up.
    settle();
    GtkDialog* d = shown();
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(d))) << c.name;
    GtkLabel* label = find_child<GtkLabel>(gtk_dialog_get_content_area(d), GTK_TYPE_LABEL);
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(gtk_label_get_text(label),
                 "Tessavane needs your password to install version 0.2.0.");
    GtkEntry* entry = find_child<GtkEntry>(GTK_WIDGET(d), GTK_TYPE_ENTRY);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(gtk_entry_get_visibility(entry)) << c.name;
    gint at = 0;
    // Inserts at position 0, and the length of -1 takes the whole NUL-terminated text.
    gtk_editable_insert_text(GTK_EDITABLE(entry), typed.c_str(), -1, &at);
    // The extra reference keeps the buffer alive after the dialog is gone, so its byte count can
    // be read afterwards. It is released below.
    GtkEntryBuffer* buffer = GTK_ENTRY_BUFFER(g_object_ref(gtk_entry_get_buffer(entry)));

    c.answer(d, entry);
    settle_until([&] { return answers > 0; });
    EXPECT_EQ(answers, 1) << c.name;
    // got is set only when given is true, so in the three declining cases it must stay nullopt.
    EXPECT_EQ(got, c.given ? std::optional<std::string>(typed) : std::nullopt) << c.name;
    // Nothing of the password stays in the widget, and the dialog is gone.
    EXPECT_EQ(gtk_entry_buffer_get_bytes(buffer), 0u) << c.name;
    g_object_unref(buffer);
    EXPECT_EQ(shown(), nullptr) << c.name;
  }
}

}  // namespace
}  // namespace tv::shell
