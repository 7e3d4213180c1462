// placeholder until the cli library lands
