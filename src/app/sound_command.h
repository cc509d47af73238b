#pragma once
// `tankgame sound RECIPES.json [-o DIR]`: makes the sound effects a recipe file describes (layers of
// noise, tones and crackle from a seed, see platform/audio/sound_synth.h) and writes them as WAV files
// beside the recipe file, or into DIR. The same file gives the same bytes on every run.
#include <string>
#include <vector>

namespace tg {

// The arguments after "sound". 0 on success, 1 when a recipe is bad or a file cannot be written, 2 for
// bad arguments.
int run_sound_command(const std::vector<std::string>& args);

}  // namespace tg
