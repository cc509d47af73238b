#pragma once
namespace tg { struct World {}; }
