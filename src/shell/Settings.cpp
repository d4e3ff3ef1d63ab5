#include "shell/Settings.h"

#include "shell/Globals.h"

ProgramSettings CurrentSettings()
{
    return ProgramSettings(G().ConfigPath);
}

std::string ReadSetting(const std::string& key)
{
    return CurrentSettings().Read(key);
}

void WriteSetting(const std::string& key, const std::string& value)
{
    CurrentSettings().Write(key, value);
}

UserInputs CurrentInputs()
{
    const Globals& g = G();
    return {g.MyLinkEdit.Text(), g.MessageEdit.Text(), g.Images.ComplaintImagePath, g.Images.SetImagePaths,
            g.Images.OtherProofPaths};
}

bool SaveSettings(std::string* problem)
{
    // Sets still on their way from the file are saved as the file has them, never as empty.
    return CurrentSettings().SaveInputs(CurrentInputs(), G().Images.AwaitingRestore(), problem);
}

std::string ServiceUrl(const std::string& path)
{
    return CurrentSettings().ServiceUrl(path);
}

std::string UpdateUrl(const std::string& path)
{
    return CurrentSettings().UpdateUrl(path);
}
