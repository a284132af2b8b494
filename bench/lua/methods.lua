local counter = {total = 0}
function counter:add_to(d) self.total = self.total + d end
function counter:get() return self.total end

local i = 0
local n = 0
while i < 2500000 do
    counter:add_to(2)
    n = counter:get() - n
    i = i + 1
end
print(counter.total .. " " .. n)
