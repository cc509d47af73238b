#pragma once
namespace tg { struct BulletWorld; }
