#pragma once
// A content folder of the test's own, searched before content/ (through TANKGAME_CONTENT), for the
// files the building tools write; the variable is put back and the folder removed afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tg::testing {

class OwnContentFolder {
protected:
    void make_content_folder(const std::string& name) {
        dir_ = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        if (const char* old = std::getenv("TANKGAME_CONTENT")) old_ = old;
        ::setenv("TANKGAME_CONTENT", dir_.c_str(), 1);
    }
    void remove_content_folder() {
        if (old_.empty())
            ::unsetenv("TANKGAME_CONTENT");
        else
            ::setenv("TANKGAME_CONTENT", old_.c_str(), 1);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::string old_;
};

}  // namespace tg::testing
