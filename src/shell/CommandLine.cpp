#include "shell/CommandLine.h"

#include <cstdio>
#include <string_view>

#include "shell/MainWindow.h"
#include "match/MatchCommand.h"

namespace {

constexpr const char* Usage =
    "用法：qorvix [选项]\n"
    "\n"
    "在电商平台上批量投诉盗用你商品图片的店铺。\n"
    "设置文件 cfg.ini 保存在启动时的当前目录；从应用程序菜单启动时\n"
    "保存在 ~/.config/MorvanePictrel/（或 $XDG_CONFIG_HOME/MorvanePictrel/）。\n"
    "\n"
    "选项：\n"
    "  -h, --help     显示本说明并退出\n"
    "      --version  显示版本并退出\n"
    "      --tray     在系统托盘里启动，在后台监控（开机启动用）\n"
    "\n"
    "命令：\n"
    "  match --originals 路径... --candidates 路径... [--csv 文件]\n"
    "                 在候选图片中找出盗用原图的图片，不打开窗口（详见 qorvix match --help）\n";

} // namespace

std::optional<int> HandleCommandLine(int argc, const char* const* argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "match")
        return RunMatchCommand(argc, argv);
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--tray") {
            // The program starts; StartsInTray tells the start-up.
        } else {
            // Qt's own options (-platform, -style, ...) are refused too: the program
            // takes its settings from cfg.ini, and the environment serves Qt.
            std::fprintf(stderr, arg.starts_with('-') ? "qorvix：无法识别的选项“%s”\n\n" : "qorvix：不接受参数“%s”\n\n",
                         argv[i]);
            std::fputs(Usage, stderr);
            return 2;
        }
    }
    if (help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (version) {
        std::printf("Morvane Pictrel %s\n", ProgramVersion);
        return 0;
    }
    return std::nullopt;
}

bool StartsInTray(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--tray")
            return true;
    return false;
}
