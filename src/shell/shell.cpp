#include "shell/shell.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "shell/bridge.hpp"
#include "shell/event_queue.hpp"
#include "shell/host.hpp"
#include "shell/permissions.hpp"

namespace tv::shell {

void fatal(const std::string& message) {
  std::fprintf(stderr, "tessavane: %s\n", message.c_str());
  std::fflush(stderr);
  _exit(1);
}

void StateStore::insert(std::type_index type, std::shared_ptr<void> value, const char* name) {
  if (values_.contains(type))
    fatal(std::string("a value of type ") + name + " is already managed; state holds one per type");
  values_.emplace(type, std::move(value));
}

Builder& Builder::plugin(Plugin p) {
  plugins_.push_back(std::move(p));
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

namespace {

constexpr const char* kOrigin = "app://localhost";

std::vector<std::string> process_args() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> out;
  std::string arg;
  while (std::getline(in, arg, '\0')) out.push_back(arg);
  return out;
}

struct Shell;

class ShellHandle : public lib::AppHandle {
 public:
  explicit ShellHandle(Shell& shell) : shell_(shell) {}
  void emit(std::string_view event, const json::OJson& payload) override;
  std::filesystem::path data_dir() const override;
  updater::UpdaterSettings updater_settings() const override;
  bool ask_password(std::string_view message, updater::Secret& password) override;

 private:
  Shell& shell_;
};

struct Shell {
  context::AppContext context;
  const context::WindowConfig* window_config = nullptr;
  const StateStore* state = nullptr;
  std::vector<Plugin> plugins;
  InvokeHandler handler;
  std::string key = new_bridge_key();
  bool automation = false;
  bool startup_probe = false;
  bool probe_answered = false;
  std::vector<std::string> args = process_args();
  Host host;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::map<std::string, int, std::less<>> subscribers;
  ShellHandle handle{*this};
  EventQueue events{[this] { schedule_drain(); }};

  void schedule_drain() {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer self) -> gboolean {
          static_cast<Shell*>(self)->drain();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }

  // The page is given events as they come, until what it has been given and
  // not yet taken reaches kPageBacklog: each delivery's script returns the
  // page's promise, which settles once every listener has taken its events
  // (the terminal once it has written them). Past that, events gather in the
  // bounded queue, whose pushers wait, so a fast switch is slowed down
  // instead of buffered. An event emitted before an answer to the page still
  // reaches it before that answer whenever the page keeps up.
  static constexpr std::size_t kPageBacklog = std::size_t{4} << 20;
  std::size_t delivering = 0;  // bytes given to the page and not yet taken
  // Counts the documents the view has shown; the answer of a delivery to a
  // document that is gone no longer holds the next one back.
  unsigned document = 0;

  struct Delivery {
    Shell* shell;
    unsigned document;
    std::size_t size;
  };

  // Each delivery carries every queued event; the payloads travel as a JSON
  // argument, never as script text.
  void drain() {
    if (delivering >= kPageBacklog) return;
    auto batch = events.take();
    std::erase_if(batch, [this](const QueuedEvent& e) {
      auto it = subscribers.find(e.first);
      return it == subscribers.end() || it->second <= 0;
    });
    if (batch.empty() || !view) return;
    std::string text = batch_json(batch);
    batch = {};
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", "batch", g_variant_new_string(text.c_str()));
    static const char kBody[] =
        "if (window.__tessavane_deliver) return window.__tessavane_deliver(batch);";
    delivering += text.size();
    // WebKit takes the arguments without sinking them: the floating
    // reference is ours to drop, or every batch stays in memory.
    GVariant* args = g_variant_ref_sink(g_variant_builder_end(&b));
    webkit_web_view_call_async_javascript_function(view, kBody, -1, args, nullptr, nullptr,
                                                   nullptr, on_delivered,
                                                   new Delivery{this, document, text.size()});
    g_variant_unref(args);
  }

  // A failed delivery (a script error, a page being replaced) ends like a
  // delivered one: the next batch goes on.
  static void on_delivered(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Delivery> d(static_cast<Delivery*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(source), result, &error);
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    Shell& s = *d->shell;
    if (d->document != s.document) return;
    s.delivering -= d->size;
    s.drain();
  }

  // A new document (or a new web process) has none of the old one's
  // deliveries; whether their answers ever come no longer matters.
  void document_replaced() {
    ++document;
    delivering = 0;
    drain();
  }
};

void ShellHandle::emit(std::string_view event, const json::OJson& payload) {
  shell_.events.push(std::string(event), payload);
}

std::filesystem::path ShellHandle::data_dir() const {
  return std::filesystem::path(g_get_user_data_dir()) / shell_.context.identity.identifier;
}

updater::UpdaterSettings ShellHandle::updater_settings() const { return shell_.context.updater; }

bool ShellHandle::ask_password(std::string_view message, updater::Secret& password) {
  // The dialog lives on the main thread while this worker waits for it;
  // asked from the main thread itself, the wait could never end.
  if (g_main_context_is_owner(g_main_context_default())) return false;
  struct Question {
    Host* host;
    PasswordOptions options;
    updater::Secret* answer;
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    bool given = false;
  };
  auto q = std::make_shared<Question>();
  q->host = &shell_.host;
  q->options.message = std::string(message);
  q->answer = &password;
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        std::unique_ptr<std::shared_ptr<Question>> held(static_cast<std::shared_ptr<Question>*>(data));
        std::shared_ptr<Question> q = *held;
        auto answer = [q](bool given, std::string_view text) {
          std::lock_guard lock(q->mu);
          // The waiting worker owns the answer until `done` is set.
          if (given) q->answer->assign(text);
          q->given = given;
          q->done = true;
          q->cv.notify_all();
        };
        if (q->host->dialogs)
          q->host->dialogs->password(q->options, std::move(answer));
        else
          answer(false, {});
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Question>(q));
  std::unique_lock lock(q->mu);
  q->cv.wait(lock, [&] { return q->done; });
  return q->given;
}

// The reply of one page message. WebKit objects belong to the main thread,
// so answers from workers, and the release of an unanswered reply, are
// handed to it.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* js)
      : reply_(webkit_script_message_reply_ref(reply)), js_(JSC_CONTEXT(g_object_ref(js))) {}
  ~PendingReply() {
    struct Refs {
      WebKitScriptMessageReply* reply;
      JSCContext* js;
    };
    g_main_context_invoke(
        nullptr,
        [](gpointer p) -> gboolean {
          auto* r = static_cast<Refs*>(p);
          webkit_script_message_reply_unref(r->reply);
          g_object_unref(r->js);
          delete r;
          return G_SOURCE_REMOVE;
        },
        new Refs{reply_, js_});
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  static lib::Reply make(std::shared_ptr<PendingReply> self) {
    return lib::Reply([self](Result<json::OJson> answer) {
      struct Job {
        std::shared_ptr<PendingReply> target;
        std::string text;
      };
      g_main_context_invoke(
          nullptr,
          [](gpointer p) -> gboolean {
            std::unique_ptr<Job> job(static_cast<Job*>(p));
            JSCValue* v = jsc_value_new_string(job->target->js_, job->text.c_str());
            webkit_script_message_reply_return_value(job->target->reply_, v);
            g_object_unref(v);
            return G_SOURCE_REMOVE;
          },
          new Job{self, envelope(answer)});
    });
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* js_;
};

bool our_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && g_str_has_prefix(uri, "app://localhost/");
}

void core_call(Shell& s, const std::string& op, const json::Json& args, lib::Reply reply) {
  const auto& id = s.context.identity;
  if (op == "app|name") return reply.resolve(id.product_name);
  if (op == "app|version") return reply.resolve(id.version);
  if (op == "app|identifier") return reply.resolve(id.identifier);
  if (op == "app|shell_version") {
    return reply.resolve("WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
                         std::to_string(webkit_get_minor_version()) + "." +
                         std::to_string(webkit_get_micro_version()));
  }
  Result<std::string> event = err(op + " needs the text key event.");
  if (args.is_object() && args.contains("event")) event = json::read_string(args.at("event"));
  if (!event) return reply.reject(op + " needs the text key event.");
  if (op == "event|listen") {
    ++s.subscribers[*event];
  } else if (op == "event|unlisten") {
    auto it = s.subscribers.find(*event);
    if (it != s.subscribers.end() && --it->second <= 0) s.subscribers.erase(it);
  } else if (op == "event|emit") {
    json::OJson payload;
    if (auto it = args.find("payload"); it != args.end()) payload = json::OJson::parse(it->dump());
    s.events.push(std::move(event).value(), std::move(payload));
  }
  reply.resolve(nullptr);
}

void shell_call(Shell& s, std::string op, json::Json args, lib::Reply reply) {
  auto allowed = check_permission(s.context.permissions, op, args);
  if (!allowed) return reply.reject(allowed.error());
  auto bar = op.find('|');
  std::string plugin = op.substr(0, bar);
  if (plugin == "app" || plugin == "event") return core_call(s, op, args, std::move(reply));
  for (auto& p : s.plugins)
    if (p.name == plugin) return p.handle(PluginCall{std::move(op), std::move(args), std::move(reply)}, s.host);
  reply.reject("The shell plugin " + plugin + " is not registered.");
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto& s = *static_cast<Shell*>(data);
  if (!jsc_value_is_string(value) || !our_page(s.view)) return FALSE;
  gchar* text = jsc_value_to_string(value);
  auto parsed = parse_message(text ? text : "", s.key);
  g_free(text);
  if (!parsed) return FALSE;
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  lib::Reply answer = PendingReply::make(pending);
  if (!*parsed) {
    answer.reject(parsed->error());
    return TRUE;
  }
  BridgeMessage msg = std::move(*parsed).value();
  // The probe asks for the version once its first call is answered; the
  // page itself asks only when help opens.
  if (s.startup_probe && !s.probe_answered && msg.kind == MessageKind::call &&
      msg.name == "app|version") {
    s.probe_answered = true;
    std::fputs("probe-answered\n", stdout);
    std::fflush(stdout);
  }
  if (msg.kind == MessageKind::call) {
    shell_call(s, std::move(msg.name), std::move(msg.args), std::move(answer));
    return TRUE;
  }
  lib::PageCall call{std::move(msg.name), std::move(msg.args), std::move(answer)};
  if (!s.handler || !s.handler(std::move(call), s.handle, *s.state))
    call.reply.reject(lib::not_found_message(call.name));
  return TRUE;
}

void finish_response(WebKitURISchemeRequest* request, int status, std::string body,
                     std::string_view type) {
  const gsize size = body.size();
  GBytes* bytes = g_bytes_new(body.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  std::string type_text(type);
  webkit_uri_scheme_response_set_content_type(response, type_text.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type_text.c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto& s = *static_cast<Shell*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const context::Asset* asset = nullptr;
  if (uri && path && g_str_has_prefix(uri, "app://localhost/")) asset = s.context.assets.find(path);
  if (!asset) return finish_response(request, 404, "Not found", "text/plain; charset=utf-8");
  auto bytes = context::decompress(*asset);
  if (!bytes) return finish_response(request, 500, bytes.error(), "text/plain; charset=utf-8");
  finish_response(request, 200, std::move(bytes).value(), content_type(asset->path));
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(req);
    // WebKit does not tell the main frame's navigations from a subframe's;
    // the page has no frames, so no navigation may leave our origin.
    if (!(uri && g_str_has_prefix(uri, "app://localhost/"))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<Shell*>(data)->document_replaced();
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  static_cast<Shell*>(data)->document_replaced();
}

void on_view_close(WebKitWebView*, gpointer data) {
  auto& s = *static_cast<Shell*>(data);
  if (s.window) gtk_widget_destroy(s.window);
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Shell*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& s = *static_cast<Shell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, s.context.identity.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

void parse_test_args(Shell& s) {
#ifdef TV_TEST_BUILD
  std::string dialog_script, dialog_log;
  for (std::size_t i = 1; i < s.args.size(); ++i) {
    const std::string& a = s.args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= s.args.size()) fatal(a + " needs a value");
      return s.args[++i];
    };
    if (a == "--automation")
      s.automation = true;
    else if (a == "--dialog-script")
      dialog_script = value();
    else if (a == "--dialog-log")
      dialog_log = value();
    else if (a == "--opener-log")
      s.host.opener_log = value();
    else if (a == "--startup-probe")
      s.startup_probe = true;
  }
  if (!dialog_script.empty()) s.host.dialogs = scripted_dialogs(dialog_script, dialog_log);
#else
  (void)s;
#endif
}

// The displays gtk_init_check tried, in its order. GTK reads no arguments
// here, only the environment: each backend GDK_BACKEND lists ("*", Wayland
// then X11, when unset); Wayland only with a runtime directory, at
// WAYLAND_DISPLAY or else wayland-0; X11 only with DISPLAY set.
std::string displays_tried() {
  const char* env = std::getenv("GDK_BACKEND");
  std::istringstream backends(env ? env : "*");
  std::vector<std::string> tried;
  auto add = [&](const char* name) {
    if (name && *name && std::find(tried.begin(), tried.end(), name) == tried.end())
      tried.emplace_back(name);
  };
  for (std::string b; std::getline(backends, b, ',');) {
    if ((b == "*" || b == "wayland") && std::getenv("XDG_RUNTIME_DIR")) {
      const char* wayland = std::getenv("WAYLAND_DISPLAY");
      add(wayland ? wayland : "wayland-0");
    }
    if (b == "*" || b == "x11") add(std::getenv("DISPLAY"));
  }
  if (tried.empty()) return "(none set)";
  std::string out = tried.front();
  for (std::size_t i = 1; i < tried.size(); ++i) out += " or " + tried[i];
  return out;
}

}  // namespace

void Builder::run(context::AppContext ctx) {
  // Lives until the process ends; nothing of it is torn down on exit.
  auto* s = new Shell;
  s->context = std::move(ctx);
  s->state = &state_;
  s->plugins = std::move(plugins_);
  s->handler = std::move(handler_);
  s->host.context = &s->context;
  for (const auto& w : s->context.windows)
    if (w.label == "main") s->window_config = &w;
  if (!s->window_config) fatal("the application could not be run: no window \"main\"");
  parse_test_args(*s);

  if (!gtk_init_check(nullptr, nullptr))
    fatal("the application could not be run: cannot open display " + displays_tried());

  // Ephemeral: the page keeps no cookies, storage or cache on disk.
  WebKitWebContext* web = webkit_web_context_new_ephemeral();
  webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(web, "app", on_app_scheme, s, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  if (s->automation) {
    webkit_web_context_set_automation_allowed(web, TRUE);
    g_signal_connect(web, "automation-started", G_CALLBACK(on_automation_started), s);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::tessavane",
                   G_CALLBACK(on_message), s);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "tessavane",
                                                                         nullptr);
  std::string script = bridge_script(s->key);
  WebKitUserScript* bridge = webkit_user_script_new(
      script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);
  if (s->startup_probe) {
    WebKitUserScript* probe = webkit_user_script_new(
        // After the page's first frame, so that its first render counts.
        "requestAnimationFrame(() => setTimeout(() => "
        "window.__tessavane.invoke('read_text_file', {path: '/nonexistent'})"
        ".catch(() => null).then(() => window.__tessavane.call('app|version'))));",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr,
        nullptr);
    webkit_user_content_manager_add_script(content, probe);
    webkit_user_script_unref(probe);
  }

  s->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web,
                                         "user-content-manager",
                                         content, "is-controlled-by-automation",
                                         s->automation ? TRUE : FALSE, nullptr));
  // A local page of forms and text: no GPU compositing, no page cache. Both
  // keep the web process small.
  WebKitSettings* settings = webkit_web_view_get_settings(s->view);
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_webgl(settings, FALSE);
  g_signal_connect(s->view, "decide-policy", G_CALLBACK(on_decide_policy), s);
  g_signal_connect(s->view, "create", G_CALLBACK(on_create), s);
  g_signal_connect(s->view, "close", G_CALLBACK(on_view_close), s);
  g_signal_connect(s->view, "load-changed", G_CALLBACK(on_load_changed), s);
  g_signal_connect(s->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), s);

  const auto& wc = *s->window_config;
  s->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(s->window);
  gtk_window_set_title(window, wc.title.c_str());
  gtk_window_set_default_size(window, wc.width, wc.height);
  GdkGeometry hints{};
  hints.min_width = wc.min_width;
  hints.min_height = wc.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  const auto& icon = s->context.icons;
  if (icon.window_icon_size > 0 &&
      icon.window_icon.size() == static_cast<std::size_t>(icon.window_icon_size) *
                                     static_cast<std::size_t>(icon.window_icon_size) * 4) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
        icon.window_icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.window_icon_size,
        icon.window_icon_size, icon.window_icon_size * 4, nullptr, nullptr);
    gtk_window_set_icon(window, pixbuf);
    g_object_unref(pixbuf);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(s->view));
  // The last window closed ends the process at once: no destructor runs, so
  // nothing is sent to a switch on the way out.
  // A pump waiting for the page to take its output is released first.
  g_signal_connect(s->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<Shell*>(data)->events.close();
                     std::fflush(nullptr);
                     _exit(0);
                   }),
                   s);
  s->host.window = window;
  if (!s->host.dialogs) s->host.dialogs = gtk_dialogs(window);

  follow_color_scheme();
  std::string page = std::string(kOrigin) + "/" + wc.page;
  webkit_web_view_load_uri(s->view, page.c_str());
  gtk_widget_show_all(s->window);
  gtk_main();
  s->events.close();
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace tv::shell
