-- Drives Ardour's headless Lua host (ardour7-lua) for the LV2 host tests.
--
--   ardour7-lua ArdourSession.lua make FOLDER URI NAME=value...
--     A session in FOLDER: a track "source" makes one second of noise, which
--     is bounced and placed on a track "effect" holding the LV2 plug-in; its
--     controls, named as the parameters, are set to the given values; that
--     track is bounced once up to the plug-in ("seen", what the plug-in is
--     given) and once through it ("output").
--   ardour7-lua ArdourSession.lua reopen FOLDER
--     Opens that session again, bounces the effect track once more
--     ("reopened") and saves the session.
--   ardour7-lua ArdourSession.lua preset FOLDER
--     Opens it, saves a host preset, moves every control to 0.5, loads the
--     preset back.
--   ardour7-lua ArdourSession.lua automate FOLDER NAME=value
--     Opens it, automates one control at a constant value and bounces the
--     effect track as it plays the automation ("automated").
--
-- Each bounce prints "file NAME LEFT RIGHT" with its two mono files; "latency
-- N" gives the plug-in's latency as Ardour sees it, "cycle N" the engine's
-- cycle in samples, "control WHEN VALUE NAME" a control's value as Ardour
-- shows it (WHEN: inserted, restored, preset), and "done" the end of the work.
--
-- The plug-in hears nothing but its bounces and the silent cycles Ardour runs
-- to read its latency: the engine is stopped before the plug-in is made, and
-- the effect track is saved inactive, so that the engine, which runs while a
-- session loads, leaves it alone.

local command, folder = arg[1], arg[2]
local sessionName = "lv2host"
-- The noise starts after a lead of silence: Ardour fades the start of a bounce
-- in, and so it fades silence, the same in every bounce.
local lead = 8192
local length = 48000

local function fail(message)
	print("error " .. message)
	os.exit(1)
end

local function first(list)
	for item in list:iter() do
		return item
	end
end

local function bounce(track, name, plugin, throughPlugin, from, to)
	local region = track:bounce_range(from or 0, to or (lead + length), ARDOUR.InterThreadInfo(), plugin, throughPlugin, name, false)
	if region:isnil() then
		fail("bounce " .. name)
	end
	print(string.format("file %s %s %s", name, region:source(0):to_filesource():path(), region:source(1):to_filesource():path()))
	return region
end

-- The plug-in's controls by name: its parameters are LV2 control ports, named
-- as the parameters; the host's own controls are left out.
local function controls(plugin)
	local automatable = plugin:to_automatable()
	local found = {}
	for parameter in automatable:all_automatable_params():iter() do
		if parameter:type() == ARDOUR.AutomationType.PluginAutomation then
			local control = automatable:automation_control(parameter, false)
			found[control:name()] = control
		end
	end
	return found
end

local function printControls(plugin, when)
	for name, control in pairs(controls(plugin)) do
		print(string.format("control %s %.9g %s", when, control:get_value(), name))
	end
end

-- NAME=value arguments from index `from` on.
local function setControls(plugin, from)
	local byName = controls(plugin)
	for i = from, #arg do
		local name, value = arg[i]:match("^([^=]+)=(.+)$")
		if byName[name] == nil then
			fail("no control " .. tostring(name))
		end
		byName[name]:set_value(tonumber(value), PBD.GroupControlDisposition.NoGroup)
	end
end

local function openEffect()
	if not load_session(folder, sessionName) then
		fail("load session")
	end
	print("cycle " .. Session:get_block_size())
	AudioEngine:stop(false)
	local effect = Session:route_by_name("effect"):to_track()
	local plugin = effect:nth_plugin(0)
	if plugin:isnil() then
		fail("no plug-in on the effect track")
	end
	return effect, plugin
end

AudioEngine:set_backend("None (Dummy)", "", "")

if command == "make" then
	local uri = arg[3]
	if not create_session(folder, sessionName, 48000) then
		fail("create session")
	end
	local function newTrack(name)
		return first(Session:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true))
	end
	local source, effect = newTrack("source"), newTrack("effect")

	local noise = ARDOUR.LuaAPI.new_luaproc(Session, "ACE Noise")
	if noise:isnil() then
		fail("no ACE Noise")
	end
	source:add_processor_by_index(noise, 0, nil, true)
	ARDOUR.LuaAPI.set_processor_param(noise, 0, -6.0)
	local input = bounce(source, "input", noise, true, 0, length):to_audioregion()
	input:set_fade_in_active(false)
	input:set_fade_out_active(false)
	effect:playlist():add_region(input, Temporal.timepos_t(lead), 1, false)

	print("cycle " .. Session:get_block_size())
	AudioEngine:stop(false)
	local plugin = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
	if plugin:isnil() then
		fail("no LV2 plug-in " .. uri)
	end
	effect:add_processor_by_index(plugin, 0, nil, true)
	print("latency " .. plugin:to_insert():signal_latency())
	printControls(plugin, "inserted")
	setControls(plugin, 4)

	bounce(effect, "seen", plugin, false)
	bounce(effect, "output", plugin, true)
	effect:set_active(false, nil)
	Session:save_state("", false, false, false, false, false)
	close_session()
elseif command == "reopen" then
	local effect, plugin = openEffect()
	printControls(plugin, "restored")
	effect:set_active(true, nil)
	bounce(effect, "reopened", plugin, true)
	Session:save_state("", false, false, false, false, false)
	close_session()
elseif command == "preset" then
	local _, plugin = openEffect()
	local lv2 = plugin:to_insert():plugin(0)
	lv2:save_preset("kept")
	for _, control in pairs(controls(plugin)) do
		control:set_value(0.5, PBD.GroupControlDisposition.NoGroup)
	end
	if not lv2:load_preset(lv2:preset_by_label("kept")) then
		fail("load preset")
	end
	printControls(plugin, "preset")
	close_session()
elseif command == "automate" then
	local effect, plugin = openEffect()
	local name, value = arg[3]:match("^([^=]+)=(.+)$")
	local control = controls(plugin)[name]
	if control == nil then
		fail("no control " .. tostring(name))
	end
	local list = control:alist()
	list:add(Temporal.timepos_t(0), tonumber(value), false, false)
	list:add(Temporal.timepos_t(lead + length), tonumber(value), false, false)
	control:set_automation_state(ARDOUR.AutoState.Play)
	effect:set_active(true, nil)
	bounce(effect, "automated", plugin, true)
	close_session()
else
	fail("usage: make FOLDER URI NAME=value... | reopen FOLDER | preset FOLDER | automate FOLDER NAME=value")
end
print("done")
