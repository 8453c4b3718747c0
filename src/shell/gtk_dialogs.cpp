/*
 * Implements the GTK dialog provider: file choosers for open and save, a yes/no message box for
 * ask, and a small modal dialog with a hidden entry for the password. Each method allocates a heap
 * record that holds the completion callback. It connects a response handler with that record as
 * user data and shows the dialog without blocking. The handler takes the record back, tears the
 * dialog down and calls the callback. The two choosers share show() and on_chooser_response, which
 * answer null on cancel, a path, or an array of paths when multiple is set.
 */
#include <filesystem>

#include "shell/host.hpp"

namespace tv::shell {

namespace {

void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      // Extensions come without a dot: "txt" becomes "*.txt", while "*" alone stays "*" and
      // matches every file.
      std::string pattern = ext == "*" ? "*" : "*." + ext;
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

struct Pending {
  DialogDone done;
  bool multiple = false;
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes ownership of the Pending allocated in open or save; it is deleted when this handler
  // returns.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  // Default-constructed JSON null, so cancel, closing, or an accept that yields no filename all
  // answer null.
  json::OJson answer;
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (pending->multiple) {
      answer = json::OJson::array();
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      // Each list element is a newly allocated filename; it is copied into the array before
      // g_slist_free_full frees the strings and the list.
      for (GSList* n = names; n; n = n->next) answer.push_back(static_cast<const char*>(n->data));
      g_slist_free_full(names, g_free);
    } else if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      answer = name;
      g_free(name);
    }
  }
  // The native chooser is a plain object rather than a widget, so dropping the reference from
  // gtk_file_chooser_native_new ends it; the answer has already been copied out.
  g_object_unref(dialog);
  pending->done(std::move(answer));
}

void on_ask_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Any response but Yes, including closing the window, answers false.
  pending->done(json::OJson(response == GTK_RESPONSE_YES));
}

struct PendingPassword {
  PasswordDone done;
  GtkEntry* entry;
};

void on_password_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingPassword> pending(static_cast<PendingPassword*>(data));
  GtkEntryBuffer* buffer = gtk_entry_get_buffer(pending->entry);
  // The view spans the buffer's byte count and points into the entry's own memory, so it holds
  // only while done runs.
  if (response == GTK_RESPONSE_OK)
    pending->done(true, std::string_view(gtk_entry_buffer_get_text(buffer),
                                         gtk_entry_buffer_get_bytes(buffer)));
  else
    pending->done(false, {});
  // GTK's entry buffer wipes every block of memory it lets go of; emptying
  // it now leaves no copy behind while the dialog is torn down.
  gtk_entry_buffer_delete_text(buffer, 0, -1);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

class GtkDialogs : public DialogProvider {
 public:
  explicit GtkDialogs(GtkWindow* parent) : parent_(parent) {}

  void open(const OpenOptions& o, DialogDone done) override {
    GtkFileChooserNative* d = gtk_file_chooser_native_new(
        o.title ? o.title->c_str() : nullptr, parent_,
        o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(d);
    gtk_file_chooser_set_select_multiple(chooser, o.multiple);
    add_filters(chooser, o.filters);
    if (o.default_path) {
      std::error_code ec;
      // A directory opens the chooser inside it. Anything else is preselected as a file, including
      // a path that does not exist or cannot be checked, since ec takes the error.
      if (std::filesystem::is_directory(*o.default_path, ec))
        gtk_file_chooser_set_current_folder(chooser, o.default_path->c_str());
      else
        gtk_file_chooser_set_filename(chooser, o.default_path->c_str());
    }
    show(d, new Pending{std::move(done), o.multiple});
  }

  void save(const SaveOptions& o, DialogDone done) override {
    GtkFileChooserNative* d = gtk_file_chooser_native_new(o.title ? o.title->c_str() : nullptr,
                                                          parent_, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                          "_Save", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(d);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, o.filters);
    if (o.default_path) {
      std::filesystem::path p(*o.default_path);
      // A bare name such as "report.txt" has no parent and only sets the proposed name;
      // "/tmp/report.txt" also moves the chooser to /tmp.
      if (p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    }
    show(d, new Pending{std::move(done), false});
  }

  void ask(const AskOptions& o, DialogDone done) override {
    GtkWidget* d = gtk_message_dialog_new(parent_, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                          GTK_BUTTONS_YES_NO, "%s", o.message.c_str());
    gtk_window_set_title(GTK_WINDOW(d), o.title ? o.title->c_str() : "");
    // multiple keeps its default; on_ask_response reads only done.
    g_signal_connect(d, "response", G_CALLBACK(on_ask_response), new Pending{std::move(done)});
    gtk_widget_show(d);
  }

  // Cancel, Escape and closing the window all answer "not given".
  void password(const PasswordOptions& o, PasswordDone done) override {
    GtkWidget* d = gtk_dialog_new_with_buttons(
        "Administrator rights", parent_,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "_Cancel",
        GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
    gtk_window_set_resizable(GTK_WINDOW(d), FALSE);
    // Together with activates_default on the entry, pressing Enter in the entry answers OK.
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    GtkWidget* label = gtk_label_new(o.message.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 50);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
    gtk_entry_set_input_purpose(GTK_ENTRY(entry), GTK_INPUT_PURPOSE_PASSWORD);
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(d))), box, TRUE, TRUE, 0);
    // The entry belongs to the dialog, which is destroyed only after on_password_response has read
    // the entry's buffer.
    auto* pending = new PendingPassword{std::move(done), GTK_ENTRY(entry)};
    g_signal_connect(d, "response", G_CALLBACK(on_password_response), pending);
    gtk_widget_show_all(d);
    gtk_widget_grab_focus(entry);
  }

 private:
  // pending is freed by on_chooser_response once the chooser answers.
  void show(GtkFileChooserNative* d, Pending* pending) {
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(d), TRUE);
    g_signal_connect(d, "response", G_CALLBACK(on_chooser_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(d));
  }

  GtkWindow* parent_;
};

}  // namespace

// Every dialog is made transient for parent, and each one is modal to it.
std::unique_ptr<DialogProvider> gtk_dialogs(GtkWindow* parent) {
  return std::make_unique<GtkDialogs>(parent);
}

}  // namespace tv::shell
