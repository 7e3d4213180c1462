// placeholder until the sdui library lands
